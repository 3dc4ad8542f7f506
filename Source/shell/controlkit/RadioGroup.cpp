/*
 * Builds one radio button per item and uses the item's position as its id in the button group,
 * which makes ids and item indexes interchangeable. User clicks and SetItemIndex both end in
 * OnClick.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {
constexpr int kFirstItemTop = 18;
constexpr int kItemStep = 20;
constexpr int kItemHeight = 18;
constexpr int kItemLeft = 8;
} // namespace

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), FButtons(new QButtonGroup(this)), FItems(items)
{
    for (int i = 0; i < items.size(); ++i)
        FButtons->addButton(new QRadioButton(items[i], this), i);
    // idClicked comes from clicks and not from setChecked, which is why SetItemIndex calls OnClick
    // itself. Clicking the chosen item again also reports.
    connect(FButtons, &QButtonGroup::idClicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TRadioGroup::~TRadioGroup() = default;

int TRadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    QAbstractButton *button = FButtons->button(index);
    // An unknown index, -1 included, has no button and is ignored, so the choice cannot be cleared
    // here.
    if (!button || index == ItemIndex())
        return;
    button->setChecked(true);
    if (OnClick)
        OnClick(this);
}

QRadioButton *TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(FButtons->button(index));
}

void TRadioGroup::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    // Item 2 starts at 18 + 2 × 20 = 58 and ends at 76, so three items need at least that height.
    for (int i = 0; i < FItems.size(); ++i)
        FButtons->button(i)->setGeometry(kItemLeft, kFirstItemTop + i * kItemStep, width - kItemLeft - 4,
                                         kItemHeight);
}
