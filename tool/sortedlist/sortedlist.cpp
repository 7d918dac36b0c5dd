/*
 * Finds rows by binary search and inserts through the subclass's Accept. The searches hold only
 * while the rows stay in Compare order, and InsertAt does not check that its index keeps it.
 */
#include "sortedlist.h"

namespace glintor {

bool tSortedList::FindFirst(const uint8_t *key, size_t &index) const
{
    index = rows_.LowerBound([&](const uint8_t *row) { return Compare(row, key); });
    return index < rows_.Size() && Compare(rows_.At(index), key) == 0;
}

bool tSortedList::FindLast(const uint8_t *key, size_t &index) const
{
    const size_t after = rows_.UpperBound([&](const uint8_t *row) { return Compare(row, key); });
    // With every row above the key, after is 0 and index wraps to all ones, so the result tests
    // after before reading a row.
    index = after - 1;
    return after > 0 && Compare(rows_.At(index), key) == 0;
}

bool tSortedList::InsertAt(size_t index, uint8_t *row)
{
    if (!Accept(row))
        return false;
    rows_.Insert(index, row);
    return true;
}

} // namespace glintor
