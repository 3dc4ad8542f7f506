#pragma once

#include <QString>

#include <vector>

// The component model the program's classes are built on: an owner that frees what it
// owns, a name, a loaded() step after wiring, and free notifications between components.
class TComponent
{
public:
    enum TOperation
    {
        opInsert,
        opRemove
    };
    enum TComponentStateFlag
    {
        csLoading = 1,
        csDesigning = 2,
        csDestroying = 4
    };

    explicit TComponent(TComponent *owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    TComponent *Owner() const { return FOwner; }
    const QString &Name() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    unsigned ComponentState() const { return FComponentState; }

    // Form loading: between BeginLoading and EndLoading the component counts as loading;
    // EndLoading calls Loaded.
    void BeginLoading() { FComponentState |= csLoading; }
    void EndLoading();

    // Asks to be told (Notification with opRemove) when other is freed.
    void FreeNotification(TComponent *other);
    void RemoveFreeNotification(TComponent *other);

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent *Components(int index) const { return FComponents.at(size_t(index)); }

protected:
    virtual void Loaded();
    virtual void Notification(TComponent *component, TOperation operation);

private:
    void insertComponent(TComponent *child);
    void removeComponent(TComponent *child);

    TComponent *FOwner = nullptr;
    QString FName;
    unsigned FComponentState = 0;
    std::vector<TComponent *> FComponents;
    std::vector<TComponent *> FFreeNotifies;
};
