#pragma once
// The shader manager a driver owns; deleted by the driver's destructor.
namespace zorvex::video {

class IVideoDriver;

class IShaderManager
{
public:
    virtual ~IShaderManager() = default;
    // Binds the manager to its driver.
    virtual void init(IVideoDriver* driver, bool owned)
    {
        m_driver = driver;
        m_owned = owned;
    }
    IVideoDriver* getDriver() const { return m_driver; }

protected:
    IVideoDriver* m_driver = nullptr;
    bool m_owned = false;
};

// The shader manager of the null driver.
class CNullShaderManager : public IShaderManager
{
};

} // namespace zorvex::video
