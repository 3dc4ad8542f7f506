#pragma once

// What a test needs of the machine it runs on: whether this is the CI run, and an ordinary
// user for the checks of file permissions.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

// True in the continuous-integration run (CI set to anything but "0" or "false"), where every
// test must run: a test that cannot run there fails instead of skipping.
bool InCi();

// Skips the test, visibly and with the reason; in CI it fails the test instead.
#define K01_SKIP_OR_FAIL_IN_CI(reason)                                                                       \
    do {                                                                                                     \
        if (InCi())                                                                                          \
            FAIL() << (reason) << " (CI runs every test)";                                                   \
        GTEST_SKIP() << (reason);                                                                            \
    } while (false)

// Checks of file permissions as an ordinary user, also when the tests run as root, whom no
// permission stops: run() then forks a child that drops to the user "nobody" (uid and gid
// 65534, no supplementary groups) and works in folder(), which that user owns. Run as any
// other user, run() calls the body in the test's own process.
class OrdinaryUser
{
public:
    OrdinaryUser();
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;

    // Why the checks cannot run here; empty when they can.
    const std::string &reason() const { return m_reason; }
    QString folder() const { return m_dir.path(); }

    // Runs body as the ordinary user and hands back what it returned. The body may run in a
    // child process, so it must not use gtest assertions: it returns what the test checks.
    // A child that fails or crashes is a test failure and gives no value.
    std::optional<QByteArray> run(const std::function<QByteArray()> &body) const;

private:
    QTemporaryDir m_dir;
    std::string m_reason;
};
