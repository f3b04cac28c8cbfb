#pragma once
// Persistent test objects: a home and a proxy of one kind that count their publishing, and a
// desktop registry whose answer the test sets, put in place of the system's for one scope.

#include "presentation/IPersistable.h"
#include "presentation/ObjectCfg.h"
#include "threading/LoginSessions.h"

namespace demo {

template <class Self> class Note : public sl::IPersistable {
public:
    Note() = default;
    explicit Note(const std::string& path) : IPersistable(path) {}
    Note(const Note& other, const std::string& name) : IPersistable(other, name, false, false) {}

    SmartPtr<sl::ObjectCfg> getConfiguration() const override
    {
        SmartPtr<sl::ObjectCfg> cfg(new sl::ObjectCfg);
        cfg->leach(*this);
        return cfg;
    }
    hx::ErrorID publishWeakReference() override
    {
        ++published;
        return hx::NoError;
    }
    int published = 0;
};

class NoteServer : public Note<NoteServer> {
    SL_REFLECTED_CLASS(NoteServer, "demo::NoteServer")
public:
    using Note::Note;
    static void describe(sl::ClassDescription<NoteServer>& c)
    {
        c.base<sl::IPersistable>();
        c.behaviour(sl::IS_SERVER);
    }
};

class NoteProxy : public Note<NoteProxy> {
    SL_REFLECTED_CLASS(NoteProxy, "demo::NoteProxy")
public:
    using Note::Note;
    static void describe(sl::ClassDescription<NoteProxy>& c)
    {
        c.base<sl::IPersistable>();
        c.behaviour(sl::IS_PROXY);
    }
};

class FakeDesktop : public hx::threading::InteractiveDesktopLCI {
public:
    bool switchToInputDesktop() override { return true; }
    std::string getCurrentDesktopName() const override { return "Default"; }
    bool isInputDesktopValid() const override { return true; }
    bool responsibleForInteractiveDesktop() const override { return responsible; }
    bool responsibleForSecuredDesktops() const override { return false; }
    bool responsible = false;
};

// Every thread's desktop object is `desktop` while the scope lasts.
class DesktopOverride {
public:
    explicit DesktopOverride(FakeDesktop& desktop) : mPrevious(hx::threading::gGetSingletonFoo)
    {
        gDesktop = &desktop;
        hx::threading::gGetSingletonFoo = [](pthread_t) -> hx::threading::InteractiveDesktopLCI* { return gDesktop; };
    }
    ~DesktopOverride() { hx::threading::gGetSingletonFoo = mPrevious; }
    DesktopOverride(const DesktopOverride&) = delete;
    DesktopOverride& operator=(const DesktopOverride&) = delete;

private:
    static inline FakeDesktop* gDesktop = nullptr;
    hx::threading::InteractiveDesktopLCI* (*mPrevious)(pthread_t);
};

} // namespace demo
