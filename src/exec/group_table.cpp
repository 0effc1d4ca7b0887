// GroupTable: groups of a GROUP BY found by key image (see group_table.h).
#include "exec/group_table.h"

#include <algorithm>
#include <string_view>

#include "values/stmt_attr.h"

// Only criteria whose image length is nonzero are kept, each with its length in the same position,
// so Find writes their images back to back into one key.
GroupTable::GroupTable(
    const OrdCriteriaCopyList* list, std::int32_t recordLength_, std::size_t budget_)
    : recordLength(recordLength_), budget(std::max<std::size_t>(budget_, 1))
{
    std::size_t keyLength = 0;
    if (list != nullptr)
        for (PListItem* node = list->FirstItem(); node != nullptr; node = node->next) {
            const auto* c = static_cast<const OrdCriteria*>(node->object);
            // A criterion the sort passes over (no image) orders nothing here either.
            const std::int32_t length = c->ImageLength(recordLength);
            if (length == 0)
                continue;
            criteria.push_back(*c);
            imageLengths.push_back(length);
            keyLength += static_cast<std::size_t>(length);
        }
    // The key buffer is sized once, for example to 12 bytes for criteria of 4 and 8. Find
    // overwrites it for each row without reallocating.
    image.resize(keyLength);
}

GroupTable::~GroupTable() = default;

GroupTable::Group* GroupTable::Find(const std::uint8_t* record, bool& created)
{
    created = false;
    auto* out = reinterpret_cast<std::uint8_t*>(image.data());
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        criteria[i].Image(record, recordLength, out);
        out += imageLengths[i];
    }
    const auto found = index.find(std::string_view(image));
    if (found != index.end())
        return found->second;
    // The budget is checked only for unseen keys, so rows of existing groups are still found after
    // it is reached.
    if (groups.size() >= budget)
        return nullptr;
    created = true;
    const auto added = groups.emplace(image, Group {}).first;
    // Map nodes never move, so this view of the map's own key copy stays valid after later
    // inserts, even though `image` is overwritten for the next row.
    index.emplace(std::string_view(added->first), &added->second);
    return &added->second;
}
