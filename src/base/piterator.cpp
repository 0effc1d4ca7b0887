// PIterator: positional access into a PList from a cursor of its own.
#include "base/piterator.h"

PIterator::PIterator(PList& list_) : list(list_)
{
    restart();
}

void PIterator::restart()
{
    item = list.FirstItem();
    index = 0;
    generation = list.Generation();
}

PObject* PIterator::operator[](std::int32_t n)
{
    if (n < 0 || n >= list.Count())
        return nullptr;
    // A changed generation means some node may have been deleted, so the remembered item is
    // dropped and the walk starts again at position 0.
    if (item == nullptr || generation != list.Generation())
        restart();
    // Steps backwards or forwards from the remembered position, so reading position 5 and then 6
    // costs one step instead of six.
    while (item != nullptr && index > n) {
        item = item->previous;
        --index;
    }
    while (item != nullptr && index < n) {
        item = item->next;
        ++index;
    }
    if (item == nullptr) {
        restart();
        return nullptr;
    }
    return item->object;
}

PObject* PIterator::sync()
{
    PListItem* target = list.CurrentItem();
    restart();
    if (target == nullptr)
        return NullObject;
    while (item != nullptr && item != target && item->object != NullObject) {
        item = item->next;
        ++index;
    }
    return target->object;
}
