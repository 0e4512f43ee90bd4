#include "campaign.h"

#include "foundation/functions.h"
#include "foundation/uuid.h"

namespace km {

std::string Campaign::searchDescription() const {
    return code.value_or("") + "/" + description;
}

void Campaign::stampNew() {
    id = uuidV4();
    createdAt = Functions::roundedNow();
}

}  // namespace km
