#pragma once
// Base of the game's manager singletons, and the instance function every
// manager has: Instance(false) creates the object on first use and returns
// it; Instance(true) deletes it and clears the pointer.

class Singleton {
public:
    virtual ~Singleton() = default;
};

template <class T>
class ManagerSingleton : public Singleton {
public:
    static T* Instance(bool destroy) {
        if (destroy) {
            delete s_instance;
            s_instance = nullptr;
            return nullptr;
        }
        if (!s_instance) s_instance = new T();
        return s_instance;
    }
    static T* GetInstance() { return Instance(false); }
    // The instance without creating it.
    static T* Peek() { return s_instance; }

private:
    static inline T* s_instance = nullptr;
};
