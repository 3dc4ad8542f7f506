/*
 * Finds texts that do not fit where a window shows them. For each visible control a placement is
 * computed, by a caller's placer or by the rules for standard Qt widgets: the area meant for the
 * text and the rectangle the text really takes. That pair is then checked against the area, the
 * parents and the neighbouring controls, and each breach becomes one line of text. The message box
 * check builds a real box, runs it through the same steps and saves a picture of it.
 */
#include "TextFit.h"

#include "Fonts.h"
#include "QtPresenter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The families scripts/setup installs for the substitution table of the forms' fonts.
const QStringList kShippedFamilies{
    QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UKai TW"), QStringLiteral("Noto Sans CJK TC"),
    QStringLiteral("Noto Sans Mono CJK TC"), QStringLiteral("Liberation Sans")};

// Room that Qt's message boxes keep beside their title for the title bar's buttons.
constexpr int kTitleBarButtons = 50;

QString Name(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString Rect(const QRect &r)
{
    return QStringLiteral("(%1, %2, %3 × %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The walk starts at the control itself, so a scroll area counts as inside one too. The window is
// left out, even if it is a scroll area.
bool InsideScrollView(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    }
    return false;
}

// Follows QLabel's own layout: contents, less margin, less indent on the aligned sides. Rich text
// gives no placement, since plain font metrics cannot measure it, and so goes unchecked.
std::optional<TextPlacement> LabelPlacement(const QLabel *label)
{
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return std::nullopt;
    QRect area = label->contentsRect();
    const int m = label->margin();
    area.adjust(m, m, -m, -m);
    int indent = label->indent();
    // A negative indent on a framed label means half the width of an "x", less the margin: with an
    // 8 pixel "x" and a margin of 1 that is 4 - 1 = 3. Without a frame no indent applies.
    if (indent < 0 && label->frameWidth() > 0)
        indent = QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) / 2 - m;
    if (indent > 0) {
        const Qt::Alignment a = label->alignment();
        if (a & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        if (a & Qt::AlignRight)
            area.setRight(area.right() - indent);
        if (a & Qt::AlignTop)
            area.setTop(area.top() + indent);
        if (a & Qt::AlignBottom)
            area.setBottom(area.bottom() - indent);
    }
    int flags = int(label->alignment());
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    // Only with a buddy does a label treat "&" as a shortcut mark; otherwise the character is
    // drawn and takes room.
    if (label->buddy())
        flags |= Qt::TextShowMnemonic;
    return PlaceText(text, label->font(), area, flags);
}

// Gives the style the button's state, font metrics and icon, on which the contents rectangle it
// returns can depend.
QStyleOptionButton ButtonOption(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return option;
}

std::optional<TextPlacement> PushButtonPlacement(const QPushButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    QStyleOptionButton option = ButtonOption(button);
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The icon stands left of the text, the two centred together.
    const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    // Example: an area 100 wide, a 16 pixel icon (20 with the gap) and text 40 wide. The text is
    // centred in the remaining 80 and so starts at 40; moving the left edge back by 20 gives 20 to
    // 80, icon and text centred together.
    TextPlacement p = PlaceText(button->text(), button->font(), area.adjusted(icon, 0, 0, 0),
                                Qt::AlignCenter | Qt::TextShowMnemonic);
    // The full area is restored, because drawn now covers the icon as well.
    p.area = area;
    p.drawn.setLeft(p.drawn.left() - icon);
    return p;
}

// Check boxes and radio buttons differ only in the style element that holds their text, so the
// caller passes it in.
std::optional<TextPlacement> CheckPlacement(const QAbstractButton *button, QStyle::SubElement contents)
{
    if (button->text().isEmpty())
        return std::nullopt;
    const QStyleOptionButton option = ButtonOption(button);
    const QRect area = button->style()->subElementRect(contents, &option, button);
    return PlaceText(button->text(), button->font(), area,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic);
}

std::optional<TextPlacement> GroupBoxPlacement(const QGroupBox *box)
{
    if (box->title().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    // The style sizes the title's place to the title's width.
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // Since the label rectangle grows with the title, the whole box serves as the area: a title
    // wider than its box shows up as leaving it.
    return TextPlacement{box->title(), box->font(), box->rect(), label};
}

std::optional<TextPlacement> LineEditPlacement(const QLineEdit *edit)
{
    // The text as displayed, so a password field is measured by its mask characters.
    const QString text = edit->displayText();
    if (text.isEmpty())
        return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    area = area.marginsRemoved(edit->textMargins());
    area.adjust(2, 1, -2, -1); // the edit's own margins around its text
    return PlaceText(text, edit->font(), area, int(edit->alignment()) | Qt::TextSingleLine);
}

std::optional<TextPlacement> StandardPlacement(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return LabelPlacement(label);
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return PushButtonPlacement(button);
    if (auto *box = qobject_cast<const QCheckBox *>(w))
        return CheckPlacement(box, QStyle::SE_CheckBoxContents);
    if (auto *radio = qobject_cast<const QRadioButton *>(w))
        return CheckPlacement(radio, QStyle::SE_RadioButtonContents);
    if (auto *group = qobject_cast<const QGroupBox *>(w))
        return GroupBoxPlacement(group);
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return LineEditPlacement(edit);
    // Other widget types are not measured unless a caller's placer handles them.
    return std::nullopt;
}

// The font shows as the table's first substitute wherever the table names the family.
QString FontMisfit(const QFont &font)
{
    // Depends on the substitution table being installed already; a family without an entry is
    // accepted as it is.
    const QStringList substitutes = QFont::substitutes(font.family());
    const QString shown = QFontInfo(font).family();
    if (substitutes.isEmpty() || shown.compare(substitutes.constFirst(), Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("font %1 shows as %2, not %3").arg(font.family(), shown, substitutes.constFirst());
}

// Where the text's rectangle leaves its area or a parent, or lies under another control.
QStringList PlacementMisfits(const QWidget *w, const QWidget *window, const TextPlacement &p)
{
    QStringList out;
    const QString what = Name(w) + QStringLiteral(" \"") + p.text + QStringLiteral("\": ");
    if (const QString font = FontMisfit(p.font); !font.isEmpty())
        out << what + font;
    if (!p.area.contains(p.drawn))
        out << what + QStringLiteral("text %1 outside its area %2").arg(Rect(p.drawn), Rect(p.area));
    QRect r = p.drawn;
    for (const QWidget *c = w; c != window && c->parentWidget(); c = c->parentWidget()) {
        // Moves the rectangle from the control's coordinates into its parent's: text at (5, 3) in
        // a control at (10, 20) lies at (15, 23) there. Each round climbs one level, and the
        // window is the last parent checked.
        r.translate(c->pos());
        const QWidget *parent = c->parentWidget();
        if (!parent->rect().contains(r))
            out << what + QStringLiteral("text %1 outside %2 %3")
                              .arg(Rect(r), Name(parent), Rect(parent->rect()));
        // Overlap is tested among direct siblings only; further up, the loop checks just the
        // parents' bounds.
        if (c != w)
            continue;
        for (const QObject *o : parent->children()) {
            auto *sibling = qobject_cast<const QWidget *>(o);
            // isVisibleTo asks whether the sibling would show if the window did, so the check also
            // works on a window not yet shown.
            if (!sibling || sibling == w || sibling->isWindow() || !sibling->isVisibleTo(window))
                continue;
            if (sibling->geometry().intersects(r))
                out << what + QStringLiteral("text %1 overlaps %2 %3")
                                  .arg(Rect(r), Name(sibling), Rect(sibling->geometry()));
        }
    }
    return out;
}

QStringList TitleMisfits(const QWidget *window)
{
    const QString title = window->windowTitle();
    if (title.isEmpty())
        return {};
    const QFont font = QApplication::font("QMdiSubWindowTitleBar");
    // Only the width counts: the title bar is as high as its font.
    const QRect area(0, 0, window->width() - kTitleBarButtons, 0x7FFF);
    const TextPlacement p = PlaceText(title, font, area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine);
    if (area.contains(p.drawn))
        return {};
    return {QStringLiteral("title \"%1\": %2 wide, room for %3")
                .arg(title)
                .arg(p.drawn.width())
                .arg(area.width())};
}

// Numbers the boxes within one test: the first gives "Suite.Name_box1.png", the next "_box2", and
// a different test starts again at 1. The state is static and unguarded, so calls belong on one
// thread.
QString PictureName()
{
    static QString lastTest;
    static int count = 0;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString test =
        info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name())
             : QStringLiteral("box");
    // Parameterized tests have slashes in their names, which would otherwise name folders that do
    // not exist.
    test.replace(QLatin1Char('/'), QLatin1Char('_'));
    count = test == lastTest ? count + 1 : 1;
    lastTest = test;
    return test + QStringLiteral("_box%1.png").arg(count);
}

} // namespace

TextPlacement PlaceText(const QString &text, const QFont &font, const QRect &area, int flags)
{
    const QFontMetrics fm(font);
    QRect drawn = fm.boundingRect(area, flags, text);
    // Lines are measured one font height apart, as the original platform lays them out: Qt
    // brings them closer by a negative leading.
    if (fm.leading() < 0 && fm.lineSpacing() > 0 && drawn.height() > fm.height()) {
        // Example: font height 20, leading -2, line spacing 18. Three lines come back as 20 + 2 ×
        // 18 = 56 high; (56 - 20) / 18 + 1 = 3 lines, so the rectangle grows by 2 × 2 to 60, three
        // full heights. The growth goes away from the aligned edge, or to both sides when centred.
        const int lines = (drawn.height() - fm.height()) / fm.lineSpacing() + 1;
        const int grow = (lines - 1) * -fm.leading();
        if (flags & Qt::AlignBottom)
            drawn.setTop(drawn.top() - grow);
        else if (flags & Qt::AlignVCenter)
            drawn.adjust(0, -grow / 2, 0, grow - grow / 2);
        else
            drawn.setBottom(drawn.bottom() + grow);
    }
    return TextPlacement{text, font, area, drawn};
}

QStringList MissingShippedFonts()
{
    // Runs fc-list once per process and keeps the answer. A failed run is returned as an entry of
    // its own, so it cannot pass for a complete set of fonts.
    static const QStringList missing = [] {
        QProcess fcList;
        fcList.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
        if (!fcList.waitForFinished(30000) || fcList.exitStatus() != QProcess::NormalExit ||
            fcList.exitCode() != 0)
            return QStringList{QStringLiteral("(fc-list did not run: %1)").arg(fcList.errorString())};
        QSet<QString> listed;
        for (const QString &line :
             QString::fromUtf8(fcList.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // One line can name a family several times, separated by commas, for instance in
            // different languages; each name counts.
            for (const QString &family : line.split(QLatin1Char(',')))
                listed.insert(family.trimmed());
        }
        QStringList out;
        for (const QString &family : kShippedFamilies) {
            if (!listed.contains(family))
                out << family;
        }
        return out;
    }();
    return missing;
}

QStringList TextMisfits(const QWidget *window, const std::vector<TextPlacer> &placers)
{
    // Without the fonts every measurement would be of some fallback, so the missing ones are
    // reported alone and nothing is measured.
    if (const QStringList missing = MissingShippedFonts(); !missing.isEmpty())
        return {QStringLiteral("fonts missing (scripts/setup installs them): ") +
                missing.join(QStringLiteral(", "))};
    plat::installFontSubstitutions(); // as start-up does: the forms' fonts are measured as they show
    QStringList out = TitleMisfits(window);
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // Controls in a scroll view are passed over because scrolling can bring hidden text into
        // view.
        if (w->isWindow() || !w->isVisibleTo(window) || InsideScrollView(w, window))
            continue;
        // A control placed wholly outside the window (a form may park one there on purpose)
        // shows nothing; one that is partly outside is measured, and fails.
        if (!QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersects(window->rect()))
            continue;
        std::optional<TextPlacement> placement;
        // The first placer with an answer wins, ahead of the standard rules; one that returns
        // nothing leaves the control to the next.
        for (const TextPlacer &placer : placers) {
            if ((placement = placer(w)))
                break;
        }
        if (!placement)
            placement = StandardPlacement(w);
        if (placement)
            out << PlacementMisfits(w, window, *placement);
    }
    return out;
}

void CheckMessageBox(const plat::MessageBoxRequest &request)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return; // widgets live on the main thread only
    const std::unique_ptr<QMessageBox> box = plat::makeMessageBox(request, nullptr);
    // Showing the box makes Qt lay it out; before that its controls have no final geometry to
    // measure.
    box->show();
    const QStringList misfits = TextMisfits(box.get());
    // A misfit does not end the function, so the picture is saved for a failing box too.
    EXPECT_TRUE(misfits.isEmpty()) << "message box [" << request.caption.toStdString() << "] "
                                   << request.text.toStdString() << ":\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
    QDir().mkpath(QStringLiteral(K01_BOX_PNG_DIR));
    box->grab().toImage().save(QStringLiteral(K01_BOX_PNG_DIR "/") + PictureName(), "PNG");
    box->hide();
}
