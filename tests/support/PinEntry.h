#pragma once

#include "TfmInputPIN.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

// An answer of the scripted presenter for the card's PIN dialog: types the PIN into it and
// confirms it, as a user would.
inline std::function<int(QObject *)> EnterPin(const QString &pin)
{
    return [pin](QObject *object) {
        auto *dialog = qobject_cast<TfmInputPIN *>(object);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        dialog->findChild<QLineEdit *>(QStringLiteral("edPIN"))->setText(pin);
        dialog->findChild<QPushButton *>(QStringLiteral("btConfirm"))->click();
        return dialog->result();
    };
}
