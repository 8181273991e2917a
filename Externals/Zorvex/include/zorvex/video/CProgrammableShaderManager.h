#pragma once
// The shader manager of programmable drivers: the base manager plus a
// collection of compiled shader stages by id and unique name, and the text
// of the shader configuration file.
#include "zorvex/core/SIDedCollection.h"
#include "zorvex/video/IShaderCode.h"
#include "zorvex/video/IShaderManager.h"

namespace zorvex::video {

class CProgrammableShaderManager : public IShaderManager
{
public:
    using CodeCollection = core::detail::SIDedCollection<boost::intrusive_ptr<IShaderCode>, u16, false,
                                                         core::detail::sidedcollection::SEmptyProperties,
                                                         core::detail::sidedcollection::SValueTraits>;

    CProgrammableShaderManager() = default;
    ~CProgrammableShaderManager() override;

    u16 removeUnusedShaders() override;

    u16 getShaderCodeId(const char* name) const { return m_codes.getId(name); }
    boost::intrusive_ptr<IShaderCode> getShaderCode(const char* name) const;
    const boost::intrusive_ptr<IShaderCode>& getShaderCode(u16 id) const { return m_codes.get(id); }
    u16 addShaderCode(const boost::intrusive_ptr<IShaderCode>& code);
    bool renameShaderCode(u16 id, const char* name, bool ownsName);
    bool removeShaderCode(u16 id) { return m_codes.remove(id, false); }
    u16 removeAllShaderCodes(bool force);
    u16 getShaderCodeCount() const { return m_codes.size(); }

    const char* getConfiguration() const { return m_configuration; }
    s32 getConfigurationLength() const { return m_configurationLength; }

protected:
    // Takes a copy of the configuration text (the GLSL manager reads it).
    void setConfiguration(const char* text, s32 length);

    CodeCollection m_codes;
    char* m_configuration = nullptr;
    s32 m_configurationLength = -1;
};

} // namespace zorvex::video
