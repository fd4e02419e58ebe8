// What the shell answers to the earlier game's download requests while the
// demo runs: the connection question with the answer it is given, the
// download with "finished" (there is nothing to fetch), and nothing else.
#include "DemoRequestAnswers.h"

#include "Ostra/Utilities/Message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DemoRequestAnswersTest, ConnectionAndDownloadAreAnsweredOthersPass)
{
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        int asked = 0;
        std::vector<Ostra::Message> replies;
        // Requests and replies stay between the test and the answers: other
        // receivers still registered in this process would take them for
        // messages of their own.
        Shell::DemoRequestAnswers answers(
            [&]() {
                ++asked;
                return connected;
            },
            [&](Ostra::Message const& reply) { replies.push_back(reply); });

        EXPECT_TRUE(answers.messageRx(Ostra::Message(16, 27)));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].mID, 28);
        EXPECT_EQ(replies[0].mProperties.intForKey("IsConnected", -1), connected ? 1 : 0);
        EXPECT_EQ(asked, 1);

        EXPECT_TRUE(answers.messageRx(Ostra::Message(16, 39)));
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[1].mID, 42);

        // Replies and other requests are not taken.
        for (int other : {28, 40, 42, 46, 29}) {
            EXPECT_FALSE(answers.messageRx(Ostra::Message(16, other))) << other;
        }
        EXPECT_FALSE(answers.messageRx(Ostra::Message(1, 27))) << "another category";
        EXPECT_EQ(replies.size(), 2u);
        EXPECT_EQ(asked, 1);
    }
}

}  // namespace
