// The Windows window's posted work: the results of the session's worker reach the window's thread
// whole and in order, also when the window's queue refused a message once.
#include <gtest/gtest.h>

#include <vector>

#include "ui/win32/posted_work.h"

namespace {

using ui::win32::PostedWork;

struct Window {
    PostedWork posted;
    int messages = 0;  // messages asked for
    bool queueFull = false;
    std::vector<int> ran;

    void attach() {
        posted.attach([this] {
            ++messages;
            return !queueFull;
        });
    }
    void post(int n) {
        posted.post([this, n] { ran.push_back(n); });
    }
    // The window's message arrives.
    void runMessage() {
        for (PostedWork::Work& work : posted.take()) work();
    }
};

// A refused message left the work waiting for good: nothing posted after it asked again.
TEST(PostedWork, AMessageTheQueueRefusedIsAskedForAgainWithTheNextWork) {
    Window w;
    w.attach();
    w.queueFull = true;
    w.post(1);
    EXPECT_EQ(w.messages, 1);
    w.queueFull = false;
    w.post(2);
    EXPECT_EQ(w.messages, 2) << "asked again";
    w.post(3);
    EXPECT_EQ(w.messages, 2) << "goes with the message on its way";
    w.runMessage();
    EXPECT_EQ(w.ran, (std::vector<int>{1, 2, 3}));
    w.post(4);
    EXPECT_EQ(w.messages, 3) << "a message of its own once the last one was taken";
    w.runMessage();
    EXPECT_EQ(w.ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(PostedWork, WorkPostedBeforeTheWindowIsAskedForWhenItComesAndNoneAfterItIsGone) {
    Window w;
    w.post(1);
    w.post(2);
    EXPECT_EQ(w.messages, 0);
    w.attach();
    EXPECT_EQ(w.messages, 1);
    w.runMessage();
    EXPECT_EQ(w.ran, (std::vector<int>{1, 2}));
    w.attach();  // nothing waiting: no message
    EXPECT_EQ(w.messages, 1);

    w.post(3);
    w.posted.close();
    w.post(4);
    w.runMessage();
    EXPECT_EQ(w.ran, (std::vector<int>{1, 2})) << "dropped with the window";
}

}  // namespace
