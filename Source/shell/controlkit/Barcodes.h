#pragma once

#include "Component.h"

#include <QString>

class QPainter;

enum TBarCodeShowType
{
    bcoNone,
    bcoBoth
};

// Draws a text as a Code 39 barcode ("*" as start and stop character, no check character),
// optionally with the text under the bars. Lower-case letters are encoded as upper case; a
// character outside the Code 39 set (an embedded "*" among them) is refused.
class TBarcode : public TComponent
{
public:
    explicit TBarcode(TComponent *owner = nullptr);

    const QString &Text() const { return FText; }
    // Raises EConvertError, keeping the current text, for a character Code 39 cannot encode.
    void SetText(const QString &text);
    int FontSize() const { return FFontSize; }
    void SetFontSize(int size) { FFontSize = size; }
    int LineHeight() const { return FLineHeight; }
    void SetLineHeight(int height) { FLineHeight = height; }
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int width) { FLineWidth = width; }
    TBarCodeShowType ShowType() const { return FShowType; }
    void SetShowType(TBarCodeShowType type) { FShowType = type; }
    QString Version() const { return QStringLiteral("20090116-001"); }

    int BarcodeWidth() const;
    // Draws with the top-left corner at (0, 0) of the canvas.
    void DrawBarcode(QPainter &canvas) const;

    // The nine elements of a character, bar first: 'n' narrow, 'w' wide; empty when the
    // character has no pattern.
    static QString CharPattern(QChar c);
    // The elements of the whole barcode, with a narrow gap ('n') between characters.
    QString ElementPattern() const;

private:
    QString FText = QStringLiteral("123456789");
    int FFontSize = 10;
    int FLineHeight = 20;
    int FLineWidth = 1;
    TBarCodeShowType FShowType = bcoNone;
};
