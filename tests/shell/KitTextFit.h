#pragma once

#include "GradBtn.h"
#include "JRBCaption.h"
#include "TextFit.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

// Where the control kit's own painters put their texts: the framed caption inside its bevels,
// the gradient button's caption and picture inside its frame.
inline std::optional<TextPlacement> KitTextPlacement(const QWidget *w)
{
    if (auto *caption = qobject_cast<const TJRBCaption *>(w)) {
        if (caption->text().isEmpty())
            return std::nullopt;
        return PlaceText(caption->text(), caption->font(), caption->TextRect(), caption->TextFlags());
    }
    auto *button = qobject_cast<const TGradBtn *>(w);
    if (!button || (button->Caption().isEmpty() && button->Picture().isNull()))
        return std::nullopt;
    const QFontMetrics fm(button->font());
    const QPoint origin = button->CaptionOrigin();
    QRect drawn(origin, QSize(fm.horizontalAdvance(button->Caption2()) + 2, fm.height()));
    if (const QImage &picture = button->Picture(); !picture.isNull())
        drawn |= QRect(QPoint(origin.x() - picture.width() - 2, (button->height() - picture.height()) / 2),
                       picture.size());
    const int frame = button->BtnFrameSize();
    return TextPlacement{button->Caption2(), button->font(),
                         button->rect().adjusted(frame, frame, -frame, -frame), drawn};
}

// Whether every text of a window of this program shows whole (see TextMisfits); the misfits
// otherwise, one a line.
inline ::testing::AssertionResult ShowsAllItsTexts(const QWidget *window)
{
    const QStringList misfits = TextMisfits(window, {KitTextPlacement});
    if (misfits.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << ":\n"
                                         << misfits.join(QLatin1Char('\n')).toStdString();
}
