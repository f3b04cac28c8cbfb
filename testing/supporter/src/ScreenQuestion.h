#pragma once
// The supporter's question whether the customer shows his screen, apart from the session it
// goes through: the session asks its first customer by itself when he joins, so the supporter
// asks only when no such question came, or once more when it was refused, and then waits until
// the customer presents. The customer is the session's main participant at each look, not at
// the start: a customer whose program was killed and started again comes back under a new
// identity, and he is the one to ask and to wait for.

#include <chrono>
#include <functional>
#include <string>

namespace scripted_supporter {

class ScreenQuestion {
public:
    // What the question reads of the session and does to it, each on the session's worker.
    struct Session {
        // The session's main participant and its presenter; empty when there is none.
        std::function<std::string()> customer;
        std::function<std::string()> presenter;
        // How often the session logged a question for the screen, and how often one was refused
        // or ran out.
        std::function<int()> questions;
        std::function<int()> refusals;
        std::function<void(const std::string& customer)> ask;
    };
    // How the supporter works and waits: runs the work on the session's worker; whether the
    // condition, read there, comes true within the time; notes an event.
    struct Supporter {
        std::function<void(const std::function<void()>&)> onWorker;
        std::function<bool(std::chrono::seconds, const std::function<bool()>&)> within;
        std::function<void(const std::string&)> note;
    };

    // A person answers within personWait.
    ScreenQuestion(Session session, Supporter supporter, std::chrono::seconds personWait);

    // Answers an empty text once the customer presents, else why not.
    std::string askUntilShown();

private:
    bool customerPresents() const;
    void askCustomer();
    template <class T> T readOnWorker(const std::function<T()>& reading) const
    {
        T value{};
        mSupporter.onWorker([&] { value = reading(); });
        return value;
    }

    const Session mSession;
    const Supporter mSupporter;
    const std::chrono::seconds mPersonWait;
};

} // namespace scripted_supporter
