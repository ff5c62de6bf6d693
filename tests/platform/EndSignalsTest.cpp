// The termination signals as an event: raised in this process, they end the application's
// loops from the event loop. One test: once a signal has ended the loops, no later loop runs.
#include "platform/system/EndSignals.h"

#include "tests/support/QtTestApp.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>

#include <gtest/gtest.h>

namespace {

QBV_TEST_APPLICATION(QCoreApplication);

void (*Disposition(int Signal))(int) {
    struct sigaction Now {};
    ::sigaction(Signal, nullptr, &Now);
    return Now.sa_handler;
}

} // namespace

TEST(EndSignals, ASignalEndsEveryLoopOnceAndAnIgnoredOneStaysIgnored) {
    // As nohup leaves it.
    struct sigaction Ignore {
    }, Was{};
    Ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &Ignore, &Was), 0);
    {
        TEndSignals Bridge;
        EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
        EXPECT_NE(Disposition(SIGTERM), SIG_DFL);
        EXPECT_NE(Disposition(SIGINT), SIG_DFL);
        int Endings = 0;
        int InnerLoop = -2;
        bool InHandler = false;
        QObject::connect(&Bridge, &TEndSignals::Ending, [&] {
            ++Endings;
            EXPECT_FALSE(InHandler) << "raised inside the signal handler";
        });
        QEventLoop Outer;
        // A modal loop inside the application's: a signal ends both.
        QTimer::singleShot(0, [&] {
            QEventLoop Inner;
            QTimer::singleShot(0, [&] {
                InHandler = true;
                ::raise(SIGTERM);
                ::raise(SIGINT);
                InHandler = false;
                EXPECT_EQ(Endings, 0) << "raised before the event loop ran";
            });
            InnerLoop = Inner.exec();
        });
        const int OuterLoop = Outer.exec();
        EXPECT_EQ(InnerLoop, 0);
        EXPECT_EQ(OuterLoop, 0);
        EXPECT_EQ(Endings, 1);
        EXPECT_TRUE(TEndSignals::Received());
    }
    EXPECT_EQ(Disposition(SIGTERM), SIG_DFL) << "the dispositions before come back";
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    ::sigaction(SIGHUP, &Was, nullptr);
}
