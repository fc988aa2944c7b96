#pragma once
// In-process stand-ins of the servers the wrappers talk to, small enough to
// show exactly which members reached them.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/DispatchObject.h"

namespace fakes {

using namespace automation;

using CallLog = std::shared_ptr<std::vector<std::string>>;

// Logs the name of every member invoked on it.
class LoggingObject : public DispatchObject {
public:
    explicit LoggingObject(CallLog log) : log_(std::move(log)) {}
    HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result, ExcepInfo* excep,
                   std::uint32_t* argErr) noexcept override {
        if (const MemberEntry* m = Table().FindById(id)) log_->push_back(m->name);
        return DispatchObject::Invoke(id, flags, params, result, excep, argErr);
    }

protected:
    CallLog log_;
};

class Element : public LoggingObject {
public:
    Element(CallLog log, long id, std::string name) : LoggingObject(std::move(log)), id_(id), name_(std::move(name)) {
        Table()
            .Property("ID", 1, {}, VT_I4, [this](const Args&) { return Variant::I4(id_); })
            .Property("Name", 2, {}, VT_BSTR, [this](const Args&) { return Variant::String(name_); })
            .Method("Duplicate", 3, {}, VT_DISPATCH, [this](const Args&) {
                return Variant::Dispatch(MakeDispatch<Element>(log_, id_, name_ + "'"));
            });
    }
    long id_;
    std::string name_;
};

class Model : public LoggingObject {
public:
    Model(CallLog log, std::string name) : LoggingObject(std::move(log)), name_(std::move(name)) {
        Table()
            .Property("Name", 1, {}, VT_BSTR, [this](const Args&) { return Variant::String(name_); })
            .Property("ChildCount", 2, {}, VT_I4,
                      [this](const Args&) { return Variant::I4(static_cast<int>(children.size())); })
            .Property("Child", 3, {VT_I4}, VT_DISPATCH,
                      [this](const Args& a) {
                          const auto i = static_cast<std::size_t>(a[0].i4());
                          return Variant::Dispatch(i < children.size() ? children[i] : DispatchRef());
                      })
            .Method("AddChild", 4, {VT_DISPATCH}, VT_BOOL,
                    [this](const Args& a) {
                        children.push_back(a[0].dispatch());
                        return Variant::Bool(true);
                    })
            .Method("ApplyUserDefinedData", 5, {VT_BSTR, VT_I4}, VT_BOOL, [this](const Args& a) {
                applied.push_back(a[0].str() + "/" + std::to_string(a[1].i4()));
                return Variant::Bool(true);
            });
    }
    std::string name_;
    std::vector<DispatchRef> children;
    std::vector<std::string> applied;
};

class Project : public LoggingObject {
public:
    explicit Project(CallLog log) : LoggingObject(std::move(log)) {
        Table()
            .Property("ModelProjectCount", 1, {}, VT_I4,
                      [this](const Args&) { return Variant::I4(static_cast<int>(models.size())); })
            .Method("ModelProject", 2, {VT_I4}, VT_DISPATCH,
                    [this](const Args& a) {
                        const auto i = static_cast<std::size_t>(a[0].i4());
                        return Variant::Dispatch(i < models.size() ? models[i] : DispatchRef());
                    })
            .Method("RemoveModelProject", 3, {VT_I4}, VT_EMPTY,
                    [this](const Args& a) {
                        models.erase(models.begin() + a[0].i4());
                        return Variant();
                    })
            .Property("ModelFileType", 4, {VT_I4}, VT_I4, [](const Args& a) { return Variant::I4(10 + a[0].i4()); })
            .Method("CopyModelProject", 5, {VT_I4, VT_BSTR, VT_BOOL}, VT_DISPATCH,
                    [this](const Args& a) {
                        models.push_back(MakeDispatch<Model>(log_, a[1].str()));
                        return Variant::Dispatch(models.back());
                    })
            .Method("Save", 6, {}, VT_BOOL, [](const Args&) { return Variant::Bool(true); })
            .Property("FilePathName", 7, {}, VT_BSTR, [](const Args&) { return Variant::String("/p/car.hbx"); });
    }
    Model& ModelAt(std::size_t i) { return *static_cast<Model*>(models[i].get()); }
    std::vector<DispatchRef> models;
};

class Application : public LoggingObject {
public:
    explicit Application(CallLog log) : LoggingObject(std::move(log)) {
        Table()
            .Property("ProjectFile", 1, {}, VT_DISPATCH, [this](const Args&) { return Variant::Dispatch(project); })
            .Method("SetVisible", 2, {VT_BOOL}, VT_EMPTY,
                    [this](const Args& a) {
                        visible = a[0].boolValue() != 0;
                        return Variant();
                    })
            .Property("IsVisisble", 3, {}, VT_BOOL, [this](const Args&) { return Variant::Bool(visible); })
            .Property("IsVisible", 4, {}, VT_BOOL, [this](const Args&) { return Variant::Bool(visible); })
            .Method("OpenProjectFile", 5, {VT_BSTR}, VT_BOOL,
                    [this](const Args& a) {
                        if (a[0].str() == "missing") return Variant::Bool(false);
                        project = MakeDispatch<Project>(log_);
                        return Variant::Bool(true);
                    })
            .Method("CloseProjectFile", 6, {}, VT_EMPTY,
                    [this](const Args&) {
                        project.reset();
                        return Variant();
                    })
            .Method("CloseWindows", 7, {}, VT_EMPTY, [](const Args&) { return Variant(); })
            .Method("Quit", 8, {}, VT_EMPTY, [](const Args&) { return Variant(); })
            .Method("GetProcessID", 9, {}, VT_I4, [](const Args&) { return Variant::I4(static_cast<int>(getpid())); })
            .Property("Version", 10, {}, VT_BSTR, [](const Args&) { return Variant::String("4.3.22 build(11080)"); });
    }
    Project& TheProject() { return *static_cast<Project*>(project.get()); }
    DispatchRef project;
    bool visible = false;
};

}  // namespace fakes
