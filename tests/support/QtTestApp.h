// The application object a test executable needs, made once before its first test and freed
// after its last.
#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>

template <class TApp> class TQtAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int Argc = 1;
        static char Name[] = "qbv-test";
        static char* Argv[] = {Name, nullptr};
        if (!QCoreApplication::instance()) FApp = new TApp(Argc, Argv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    TApp* FApp = nullptr;
};

// One line per test executable: `QBV_TEST_APPLICATION(QApplication);`
#define QBV_TEST_APPLICATION(App)                                                                  \
    const auto* const QtAppEnvironment =                                                           \
        testing::AddGlobalTestEnvironment(new TQtAppEnvironment<App>)
