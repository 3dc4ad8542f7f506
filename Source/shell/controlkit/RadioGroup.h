#pragma once

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QRadioButton;

// A framed group of radio buttons, one per item, one under the other; one item is chosen.
class TRadioGroup final : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRadioGroup)

public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent);
    ~TRadioGroup() override;

    const QStringList &Items() const { return FItems; }
    // The chosen item (from 0), -1 when none is.
    int ItemIndex() const;
    // Chooses the item; OnClick runs when the choice changes.
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const;
    // Places the group and its buttons.
    void SetBounds(int left, int top, int width, int height);

    // The user chose an item, or the choice was changed by SetItemIndex.
    std::function<void(QObject *sender)> OnClick;

private:
    QButtonGroup *FButtons = nullptr;
    QStringList FItems;
};
