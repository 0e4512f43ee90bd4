/*
 * Makes random identifiers with Qt, leaving out the surrounding braces.
 */
#include "uuid.h"

#include <QUuid>

namespace km {

std::string uuidV4() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace km
