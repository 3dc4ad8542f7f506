/*
 * Gives the main window its object name, title and starting size.
 */
#include "ZelVerifyMenu.h"

TZelVerifyForm::TZelVerifyForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ZelVerifyForm"));
    setWindowTitle(QStringLiteral("營利事業所得稅 K01 投資人明細及分配盈餘表 媒體申報檢核"));
    resize(800, 600);
}

TZelVerifyForm::~TZelVerifyForm() = default;
