// The bounded hand-over between a child's readers and the main loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/services/outbox.hpp"

using veltrano::platform::services::Outbox;
using Pushed = Outbox::Pushed;
using namespace std::chrono_literals;

// Wake tells the pusher to schedule a take, and Queued that one is already due. After a take,
// settled() decides: true while entries wait, so the round goes on, and false once the box is
// empty, so the next push wakes again. A take that finds nothing also makes the box idle.
TEST(Outbox, WakesOnceWhileABatchIsOnItsWayAndKeepsTheOrder) {
    Outbox box(100);
    EXPECT_EQ(box.push("a"), Pushed::Wake);
    EXPECT_EQ(box.push("b"), Pushed::Queued);
    EXPECT_EQ(box.take(1), (std::vector<std::string>{"a"}));  // at least one, at most about max
    EXPECT_EQ(box.push("c"), Pushed::Queued);                 // the batch is not yet taken
    EXPECT_TRUE(box.settled());
    EXPECT_EQ(box.take(100), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(box.settled());  // idle again
    EXPECT_EQ(box.push("d"), Pushed::Wake);
    EXPECT_EQ(box.take(100), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(box.take(100).empty());  // nothing waits: idle
    EXPECT_EQ(box.push("e"), Pushed::Wake);
}

TEST(Outbox, AFullBoxHoldsTheReaderUntilABatchIsTaken) {
    Outbox box(10);
    ASSERT_EQ(box.push(std::string(10, 'x')), Pushed::Wake);
    std::atomic<bool> pushed{false};
    std::thread reader([&] {
        box.push("next");
        pushed = true;
    });
    // Gives the reader time to reach its push and block there.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(pushed) << "the reader waits while the box is full";
    EXPECT_EQ(box.bytes(), 10u);
    EXPECT_EQ(box.take(100).size(), 1u);
    reader.join();
    EXPECT_TRUE(pushed);
    // Only "next" is left, four bytes. It entered after the take had freed the ten.
    EXPECT_EQ(box.bytes(), 4u);
}

TEST(Outbox, ClosingReleasesAWaitingReaderAndDropsTheRest) {
    Outbox box(1);
    // Four bytes go into an empty box with a limit of 1. If they had to wait for room, this thread
    // would block here with nobody to take.
    ASSERT_EQ(box.push("full"), Pushed::Wake);
    std::atomic<int> result{-1};
    std::thread reader([&] { result = static_cast<int>(box.push("more")); });
    // Should the close come before the push, the result is still Closed, as the late push below
    // shows.
    std::this_thread::sleep_for(50ms);
    box.close();
    reader.join();
    EXPECT_EQ(result, static_cast<int>(Pushed::Closed));
    EXPECT_TRUE(box.take(100).empty());
    EXPECT_FALSE(box.settled());
    EXPECT_EQ(box.push("late"), Pushed::Closed);
}
