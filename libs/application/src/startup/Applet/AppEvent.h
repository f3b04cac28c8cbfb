#pragma once
// Application events: Qt events whose type is an AppEventName, carrying up to four payload
// values. They travel as shared pointers; clone() gives the state machine its own copy.

#include "startup/Applet/AppEventName.h"

#include <QEvent>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <tuple>

namespace application {

class AbstractAppEvent : public QEvent {
public:
    explicit AbstractAppEvent(AppEventName name) : QEvent(static_cast<QEvent::Type>(name)) {}
    ~AbstractAppEvent() override = default;
    // A new event of the same type and payload, owned by the caller.
    virtual AbstractAppEvent* clone() const = 0;
    AppEventName name() const { return static_cast<AppEventName>(type()); }
};

using AppEventPtr = boost::shared_ptr<AbstractAppEvent>;

struct EmptyClass {};

template <int N, class A1 = EmptyClass, class A2 = EmptyClass, class A3 = EmptyClass, class A4 = EmptyClass>
class AppEvent : public AbstractAppEvent {
public:
    explicit AppEvent(const A1& a1 = {}, const A2& a2 = {}, const A3& a3 = {}, const A4& a4 = {})
        : AbstractAppEvent(static_cast<AppEventName>(N)), mPayload(a1, a2, a3, a4)
    {
    }
    template <class... Used> static boost::shared_ptr<AppEvent> create(const Used&... used)
    {
        return boost::make_shared<AppEvent>(used...);
    }
    AbstractAppEvent* clone() const override
    {
        return new AppEvent(std::get<0>(mPayload), std::get<1>(mPayload), std::get<2>(mPayload), std::get<3>(mPayload));
    }
    template <size_t I> const auto& get() const { return std::get<I>(mPayload); }

private:
    std::tuple<A1, A2, A3, A4> mPayload;
};

} // namespace application
