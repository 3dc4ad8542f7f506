/*
 * Drives a real TJRBEdit in a shown window with simulated keys, focus moves and assigned text, and
 * checks what the edit holds, draws and reports. The first group sets the edit on a plain form,
 * where its filter, length limit, money format and OnCheckData handler work without a kernel. The
 * second sets it on a stub kernel whose fields, validator answer, last error and warnings the
 * tests set and read directly. Each test builds its own form, so no edit state passes between
 * tests. The order of the setFocus calls matters, because leaving the edit triggers the money
 * format and the warning.
 */
#include "JRBEdit.h"
#include "JRBBitBtn.h"
#include "ScriptedPresenter.h"
#include "StubKernel.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A shown form with one edit and a second control to move the focus to.
struct EditForm
{
    EditForm()
    {
        form.resize(400, 200);
        edit = new TJRBEdit(&form);
        edit->setObjectName(u"cedtBAN"_s);
        edit->setGeometry(10, 10, 200, 24);
        other = new QLineEdit(&form);
        other->setGeometry(10, 60, 200, 24);
        form.show();
        form.activateWindow();
        // Runs the event loop until the window is active or the wait times out. Focus events go to
        // the active window, so the edit asks for the focus only after this.
        active = QTest::qWaitForWindowActive(&form);
        edit->setFocus();
    }
    bool active = false;
    QWidget form;
    // Both edits are children of form, which deletes them; the pointers stay valid as long as form
    // lives.
    TJRBEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

TEST(JRBEdit, TypedLetterInADigitsEditLeavesTheCaretAfterTheDigits)
{
    EditForm f;
    f.edit->SetValidTextType(ceftNumber);
    // The keys arrive one at a time. The letter is inserted first, with the caret at 3, and the
    // filter then removes it and brings the caret back to 2.
    QTest::keyClicks(f.edit, u"12a"_s);
    EXPECT_EQ(f.edit->text(), u"12"_s);
    EXPECT_EQ(f.edit->cursorPosition(), 2);
    f.edit->setCursorPosition(1);
    // Starts between 1 and 2: x is dropped and the caret returns to 1, so 9 lands there and gives
    // 192 with the caret at 2.
    QTest::keyClicks(f.edit, u"x9"_s);
    EXPECT_EQ(f.edit->text(), u"192"_s);
    EXPECT_EQ(f.edit->cursorPosition(), 2);
}

TEST(JRBEdit, PastedTextIsFilteredAndTheCaretStaysInTheText)
{
    EditForm f;
    f.edit->SetValidTextType(ceftNumber);
    // The whole string arrives in one change, which puts the caret at 5. Three digits remain, so
    // the caret has to end at 3, the end of the text.
    f.edit->insert(u"1a2b3"_s);
    EXPECT_EQ(f.edit->text(), u"123"_s);
    EXPECT_EQ(f.edit->cursorPosition(), 3);
}

TEST(JRBEdit, TextSetByCodeIsFilteredAndOnChangeSeesBothTexts)
{
    EditForm f;
    f.edit->SetValidTextType(ceftUpperCase | ceftNumber);
    f.edit->SetUseBig5Type(cubNo);
    QStringList seen;
    // The handler reads the text at each change. It runs once for the raw text and once for the
    // filtered one, so an OnChange handler must cope with characters that the rules forbid.
    f.edit->OnChange = [&seen, &f](QObject *) { seen << f.edit->text(); };
    // Under cubNo the full-width characters become half width and 中, which has no half-width
    // partner, is dropped. With capitals as the one letter class allowed, a and b are upper-cased,
    // not rejected.
    f.edit->setText(u"ａ１２中b"_s);
    EXPECT_EQ(f.edit->text(), u"A12B"_s);
    EXPECT_EQ(seen, (QStringList{u"ａ１２中b"_s, u"A12B"_s}));
}

TEST(JRBEdit, ChangingTheRulesRefiltersTheText)
{
    EditForm f;
    f.edit->setText(u"ab12"_s);
    f.edit->SetValidTextType(ceftNumber);
    EXPECT_EQ(f.edit->text(), u"12"_s);
}

// The platform limits what the user types, not what code sets: a formatted amount longer than
// MaxLength must survive.
TEST(JRBEdit, MaxLengthLimitsTypingOnly)
{
    EditForm f;
    f.edit->SetMaxLength(10);
    f.edit->setText(u"12,345,678.50"_s);
    EXPECT_EQ(f.edit->text(), u"12,345,678.50"_s);
    f.edit->clear();
    // Twelve keys against a limit of ten: the last two are refused.
    QTest::keyClicks(f.edit, u"123456789012"_s);
    EXPECT_EQ(f.edit->text(), u"1234567890"_s);
    // In a full edit a key in the middle is refused as well; it does not push the last digit out.
    f.edit->setCursorPosition(2);
    QTest::keyClicks(f.edit, u"x"_s);
    EXPECT_EQ(f.edit->text(), u"1234567890"_s);
    // Typing over a selection frees its room first: 10 characters less 3, plus 2, makes 9, so both
    // letters fit.
    f.edit->setSelection(0, 3);
    QTest::keyClicks(f.edit, u"ab"_s);
    EXPECT_EQ(f.edit->text(), u"ab4567890"_s);
}

TEST(JRBEdit, MoneyIsFormattedWhenTheFocusLeaves)
{
    EditForm f;
    // A fixed locale keeps the separators the same on every machine.
    f.edit->SetNumberLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    f.edit->SetIsMoney(true);
    f.edit->SetPercision(2);
    f.edit->SetAlignment(taRightJustify);
    // Without the comma here, the formatted amount passes the filter and loses its separator in
    // text(), while DisplayText() still shows it.
    f.edit->SetValidSymbols(u"-."_s);
    f.edit->SetValidTextType(ceftNumber | ceftSymbol);
    QTest::keyClicks(f.edit, u"1234.5"_s);
    f.other->setFocus();
    EXPECT_EQ(f.edit->text(), u"1234.50"_s); // the comma is not a valid symbol
    EXPECT_EQ(f.edit->DisplayText(), u"1,234.50"_s);

    f.edit->SetValidSymbols(DefaultValidSymbols());
    f.edit->setFocus();
    f.edit->setText(u"9876.5"_s);
    f.other->setFocus();
    EXPECT_EQ(f.edit->text(), u"9,876.50"_s);
    f.edit->setFocus();
    f.other->setFocus();
    EXPECT_EQ(f.edit->text(), u"9,876.50"_s); // read back with its separators, not as 0
}

// Columns holding ink (pixels that differ from the edit's background) in the middle row.
std::pair<int, int> inkExtent(const QImage &image, const QColor &background)
{
    // Stays -1 when no column holds ink, so callers must test for that before they compare
    // positions.
    int first = -1, last = -1;
    for (int x = 4; x < image.width() - 4; ++x) {
        for (int y = 4; y < image.height() - 4; ++y) {
            if (image.pixelColor(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel is enough to count the column.
                break;
            }
        }
    }
    return {first, last};
}

TEST(JRBEdit, AnUnfocusedRightAlignedEditDrawsItsTextAtTheRight)
{
    EditForm f;
    f.edit->SetAlignment(taRightJustify);
    f.edit->setText(u"8888"_s);
    const QColor base = f.edit->palette().color(QPalette::Base);
    // Taken while the edit still has the focus, when the text is drawn from the left in spite of
    // the right alignment.
    const auto [focusedFirst, focusedLast] = inkExtent(f.edit->grab().toImage(), base);
    f.other->setFocus();
    const auto [first, last] = inkExtent(f.edit->grab().toImage(), base);
    // Needed because -1, the answer for an empty image, would pass the test for less than 20
    // below.
    ASSERT_GE(focusedFirst, 0);
    ASSERT_GE(first, 0);
    EXPECT_LT(focusedFirst, 20);
    EXPECT_GT(first, f.edit->width() / 2);
    EXPECT_GT(last, f.edit->width() - 20);
}

TEST(JRBEdit, PasswordCharacterHidesTheText)
{
    EditForm f;
    f.edit->SetPasswordChar(u'*');
    f.edit->setText(u"Secret12"_s);
    EXPECT_EQ(f.edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.edit->DisplayText(), u"********"_s);
    EXPECT_EQ(f.edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.edit), int(u'*'));
    EXPECT_EQ(f.edit->text(), u"Secret12"_s);
}

TEST(JRBEdit, WithoutAKernelOnlyOnCheckDataDecides)
{
    EditForm f;
    f.edit->SetCheckEmpty(true);
    // The text is empty, which breaks both rules, yet neither counts without a kernel.
    f.edit->SetCheckMask(u"99"_s);
    EXPECT_FALSE(f.edit->HasError());
    // A marker that differs from the expected empty old value, so the last check also proves that
    // the handler ran.
    QString oldSeen = u"unset"_s;
    f.edit->OnCheckData = [&](QObject *, const QString &, const QString &oldValue, const QString &newValue,
                              QString &msg, bool &hasError) {
        oldSeen = oldValue;
        hasError = newValue == u"bad"_s;
        msg = u"no"_s;
    };
    f.edit->setText(u"bad"_s);
    EXPECT_TRUE(f.edit->HasError());
    EXPECT_EQ(oldSeen, QString());
}

// A form with a stub kernel around an edit bound to the field "name".
struct KernelForm
{
    KernelForm()
    {
        form.resize(400, 300);
        kernel = new TStubKernel(&form);
        kernel->setGeometry(0, 0, 400, 300);
        kernel->fields[u"name"_s] = {u"甲公司"_s, ftString, 20, 0, u"名稱"_s, taLeftJustify};
        kernel->fields[u"amount"_s] = {u"12"_s, ftInteger, 8, 0, u"金額"_s, taRightJustify};
        edit = new TJRBEdit;
        edit->setParent(kernel);
        edit->setGeometry(100, 10, 200, 24);
        second = new TJRBEdit;
        second->setParent(kernel);
        second->setGeometry(100, 50, 200, 24);
        form.show();
        form.activateWindow();
        active = QTest::qWaitForWindowActive(&form);
    }
    bool active = false;
    QWidget form;
    TStubKernel *kernel = nullptr;
    TJRBEdit *edit = nullptr;
    TJRBEdit *second = nullptr;
};

TEST(JRBEditKernel, EmptyOrBlankTextWithCheckEmptyIsAnError)
{
    KernelForm k;
    k.edit->SetJRBDataField(u"name"_s);
    ASSERT_EQ(k.edit->JRBKernel(), k.kernel);
    k.edit->SetCheckEmpty(true);
    // An ideographic space and a plain one: both widths count as blank.
    k.edit->setText(u"\u3000 "_s);
    EXPECT_TRUE(k.edit->HasError());
    EXPECT_EQ(k.kernel->lastError, u"【名稱】不可為空白，請重新輸入！"_s);
    EXPECT_EQ(k.edit->KernelNotify(knHasError), 1);
    k.edit->setText(u"乙"_s);
    EXPECT_EQ(k.edit->KernelNotify(knHasError), 0);
    // A check that succeeds also clears the message left by the failed one.
    EXPECT_EQ(k.kernel->lastError, QString());
}

TEST(JRBEditKernel, AnEmptyTextFailsANonEmptyMaskWithoutCheckEmpty)
{
    KernelForm k;
    k.edit->SetJRBDataField(u"name"_s);
    k.edit->SetCheckMask(u"99"_s);
    k.edit->clear();
    EXPECT_TRUE(k.edit->HasError());
    EXPECT_EQ(k.kernel->lastError, u"【名稱】格式錯誤，請重新輸入！"_s);
    k.edit->setText(u"12"_s);
    EXPECT_FALSE(k.edit->HasError());
    // The text 12 fits the mask, so the validator's refusal is the one remaining cause of the
    // error.
    k.kernel->hasValidator = true;
    k.kernel->validatorAccepts = false;
    EXPECT_TRUE(k.edit->HasError());
    EXPECT_EQ(k.kernel->lastError, u"validator"_s);
}

TEST(JRBEditKernel, FieldFormatAndDataExchange)
{
    KernelForm k;
    k.edit->SetJRBDataField(u"amount"_s);
    // Binding to the field loads its text and takes over its format: the size 8 becomes MaxLength,
    // and the integer type allows digits and a minus sign only.
    EXPECT_EQ(k.edit->text(), u"12"_s);
    EXPECT_EQ(k.edit->MaxLength(), 8);
    EXPECT_EQ(k.edit->UseBig5Type(), cubNo);
    EXPECT_EQ(k.edit->ValidSymbols(), u"-"_s);
    EXPECT_EQ(k.edit->ValidTextType(), ceftNumber | ceftSymbol);
    EXPECT_EQ(k.edit->Alignment(), taRightJustify);
    k.edit->setText(u"-３４x"_s);
    EXPECT_EQ(k.edit->text(), u"-34"_s);
    EXPECT_EQ(k.edit->KernelNotify(knRewriteData), 0);
    EXPECT_EQ(k.kernel->fields[u"amount"_s].text, u"-34"_s);
    k.kernel->fields[u"amount"_s].text = u"77"_s;
    k.edit->KernelNotify(knResetData);
    EXPECT_EQ(k.edit->text(), u"77"_s);
    k.edit->KernelNotify(knClearData);
    EXPECT_EQ(k.edit->text(), QString());
    k.edit->setText(u"0"_s);
    // A lone 0 reaches the filter as a comparison with nothing after the equals sign.
    k.edit->KernelNotify(knAddQuery);
    EXPECT_EQ(k.kernel->queryFilter, QStringList{u"amount="_s});
}

TEST(JRBEditKernel, KernelMessagesCountOnlyWhileTheFormShows)
{
    KernelForm k;
    k.edit->SetJRBDataField(u"name"_s);
    k.form.hide();
    k.kernel->fields[u"name"_s].text = u"丙"_s;
    // With the form hidden the message is ignored, so the edit keeps the text loaded at binding
    // and not the field's new one.
    k.edit->KernelNotify(knResetData);
    EXPECT_EQ(k.edit->text(), u"甲公司"_s);
}

TEST(JRBEditKernel, LeavingWithCheckAlwaysWarnsUnlessTheFocusGoesToAnotherAction)
{
    KernelForm k;
    auto *remove = new TJRBBitBtn(k.kernel);
    remove->SetKind(cbkDelete);
    auto *append = new TJRBBitBtn(k.kernel);
    append->SetKind(cbkAppend);
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    remove->show();
    append->show();
    k.edit->SetJRBDataField(u"name"_s);
    k.edit->SetCheckAlways(true);
    k.edit->SetCheckEmpty(true);
    k.edit->clear();

    k.edit->setFocus();
    // Moving to the delete button gives no warning although the text is empty; the append button
    // and the other edit below each add one.
    remove->setFocus();
    EXPECT_TRUE(k.kernel->warnings.isEmpty());
    k.edit->setFocus();
    append->setFocus();
    EXPECT_EQ(k.kernel->warnings, QStringList{u"【名稱】不可為空白，請重新輸入！"_s});
    k.edit->setFocus();
    k.second->setFocus();
    EXPECT_EQ(k.kernel->warnings.size(), 2);
}

} // namespace
