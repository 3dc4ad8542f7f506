/*
 * Declares a main window that adds only construction and destruction to QMainWindow.
 */
#pragma once

#include <QMainWindow>

// The program's main window.
class TZelVerifyForm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TZelVerifyForm)

public:
    explicit TZelVerifyForm(QWidget *parent = nullptr);
    ~TZelVerifyForm() override;
};
