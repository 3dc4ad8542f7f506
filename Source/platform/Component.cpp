/*
 * Keeps ownership and mutual free notifications consistent while components come and go. A child
 * registers with its owner on construction; on destruction a component first tells its
 * notification partners, then frees its children, and last leaves its owner's list. The lists hold
 * raw pointers, so this order and the two-way links are what keep entries from dangling.
 */
#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent *owner) : FOwner(owner)
{
    if (owner)
        owner->insertComponent(this);
}

TComponent::~TComponent()
{
    FComponentState |= csDestroying;
    // Tell everyone who asked that this component goes away.
    const std::vector<TComponent *> notifies = FFreeNotifies;
    // Walks a copy, since a receiver may change the list. Derived destructors have already run, so
    // a receiver can use only the base part of this component.
    for (TComponent *other : notifies) {
        other->Notification(this, opRemove);
        auto &theirs = other->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    }
    FFreeNotifies.clear();
    // Owned components are freed last first, as an owner frees them.
    while (!FComponents.empty()) {
        TComponent *child = FComponents.back();
        FComponents.pop_back();
        // Cleared so the child's destructor does not reach back into this list.
        child->FOwner = nullptr;
        delete child;
    }
    if (FOwner)
        FOwner->removeComponent(this);
}

void TComponent::EndLoading()
{
    FComponentState &= ~unsigned(csLoading);
    Loaded();
}

void TComponent::FreeNotification(TComponent *other)
{
    if (!other || other == this)
        return;
    // Linked both ways and once per pair, so whichever side dies first is erased from the other.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
    if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) ==
        other->FFreeNotifies.end())
        other->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent *other)
{
    if (!other)
        return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), other), FFreeNotifies.end());
    auto &theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Loaded() {}

void TComponent::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove) {
        FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
    }
}

void TComponent::insertComponent(TComponent *child)
{
    FComponents.push_back(child);
}

void TComponent::removeComponent(TComponent *child)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), child), FComponents.end());
}
