// A shown navigator over a fresh provider scope, and a session to sign in, for the voting pages.
#pragma once

#include "app/core/shell_session_fixture.h"

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar::test {

class VotingPageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::ProviderScope::startRoot();
        navigator = std::make_unique<core::AppNavigator>(nullptr, &core::appNavigatorKey);
        navigator->resize(1440, 900);
        navigator->show();
        navigator->setInitialRoute(new QWidget);
    }
    void TearDown() override {
        navigator.reset();
        QApplication::processEvents();
        core::ProviderScope::resetRoot();
    }

    ShellSession session;
    std::unique_ptr<core::AppNavigator> navigator;
};

} // namespace kelmar::test
