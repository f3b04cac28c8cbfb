#pragma once
// The reading time of one shown posting of the other party: 5000 ms after its last start the
// posting counts as read. A single shot on the process clock, so that tests drive it with the
// test clock; the expiry reaches the timer on its own (the main) thread, and a timer deleted
// before then is never touched. Main thread only.

#include "domainmodel/chat/Posting.h"
#include "smart_ptr/SmartPtr.h"

#include <QObject>

class ChatTimer;

// Handed out by ChatTimer::fired; the receiver deletes it.
struct ChatTransporter {
    ChatTimer* timer;
    // The timer's posting, valid as long as the timer lives.
    SmartPtr<application::dm::Posting>* posting;
};

class ChatTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int cReadingTimeMs = 5000;

    explicit ChatTimer(const SmartPtr<application::dm::Posting>& posting);
    ~ChatTimer() override;

    // Starts the 5000 ms anew, also while running.
    void start();
    void stop();
    bool isActive() const { return mTimeOutId != 0; }
    bool isSingleShot() const { return true; }
    int interval() const { return cReadingTimeMs; }
    const SmartPtr<application::dm::Posting>& posting() const { return mPosting; }

Q_SIGNALS:
    void fired(ChatTransporter* transporter);
    void isDone();

public Q_SLOTS:
    // Ends the reading time; may be called early. Does not stop a running timer.
    void done();

private Q_SLOTS:
    void expired(long generation);

private:
    SmartPtr<application::dm::Posting> mPosting;
    long mTimeOutId = 0;
    long mGeneration = 0;
};
