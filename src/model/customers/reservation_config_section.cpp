/*
 * Maps the reservation settings and the nested agent settings between JSON and memory. Each of the
 * two structs has one table of keys, and the macros at the end build the declared read and write
 * methods on it, so both directions share their key names. A read starts from the member
 * initialisers in the header, and an absent key leaves its initialiser in place. The tables are
 * built at first use and kept until the program ends.
 */
#include "reservation_config_section.h"

#include "model/table_record.h"

namespace km {

namespace {

// The four keys are optional, so an agent object without "enabled" gives enabled = false. That
// still differs from a section with no "dialogflowConfig" at all: there the optional itself stays
// empty, and the two sections compare unequal.
const json::Fields<DialogflowConfig>& dialogflowFields() {
    using D = DialogflowConfig;
    static const json::Fields<D> f{
        json::field("enabled", &D::enabled, json::Bool{}),
        json::field("projectId", &D::projectId, json::Text{}),
        json::field("locationId", &D::locationId, json::Text{}),
        json::field("agentId", &D::agentId, json::Text{}),
    };
    return f;
}

// A member added to the struct needs its entry here too. Without one it is neither read nor
// written, while the defaulted operator== still compares it, so a section with a changed value
// would not equal itself after a write and a read.
const json::Fields<ReservationConfigSection>& reservationSectionFields() {
    using S = ReservationConfigSection;
    using json::Int;
    using json::Text;
    // The key "slots" goes to slotsForDates, and each entry has a "slots" list of its own, so a
    // slot number sits at slots[0].slots[0].slot. The outer list may be absent, but an entry in it
    // must carry its required keys. Int<> cuts a number with a fraction: a "slotDuration" of 20.5
    // becomes 20, while an absent one stays 15.
    static const json::Fields<S> f{
        json::field("serviceEnabled", &S::serviceEnabled, json::Bool{}),
        json::field("autoConfirmThreshold", &S::autoConfirmThreshold, Int<>{}),
        json::field("multiDayConfig", &S::multiDayConfig, json::Bool{}),
        json::field("kidPlacesEnabled", &S::kidPlacesEnabled, json::Bool{}),
        json::field("blockedDays", &S::blockedDays, json::List<json::Date>{}),
        json::field("reservationDurations", &S::reservationDurations,
                    json::List<json::Record<ReservationDuration>>{}),
        json::field("phoneNumber", &S::phoneNumber, Text{}),
        json::field("isOperatorTransfertActive", &S::isOperatorTransfertActive, json::Bool{}),
        json::field("operatorPhoneNumber", &S::operatorPhoneNumber, Text{}),
        json::field("slotDuration", &S::slotDuration, Int<>{}),
        json::field("startOffset", &S::startOffset, Int<>{}),
        json::field("endOffset", &S::endOffset, Int<>{}),
        json::field("deltaSinceNowToStart", &S::deltaSinceNowToStart, Int<>{}),
        json::field("maxPlacesReservable", &S::maxPlacesReservable, Int<>{}),
        json::field("futureReservationDays", &S::futureReservationDays, Int<>{}),
        json::field("notificationMessageOk", &S::notificationMessageOk, Text{}),
        json::field("notificationMessageOkShort", &S::notificationMessageOkShort, Text{}),
        json::field("notificationMessageKo", &S::notificationMessageKo, Text{}),
        json::field("notificationMessageKoShort", &S::notificationMessageKoShort, Text{}),
        json::field("logo", &S::logo, Text{}),
        json::field("dialogflowConfig", &S::dialogflowConfig, json::Record<DialogflowConfig>{}),
        json::field("tableNotificationOffset", &S::tableNotificationOffset, Int<>{}),
        json::field("shopDescription", &S::shopDescription, Text{}),
        json::field("primaryColor", &S::primaryColor, Text{}),
        json::field("useExactColor", &S::useExactColor, json::Bool{}),
        json::field("extraQuestions", &S::extraQuestions, json::List<json::Record<DynamicFieldsFactory>>{}),
        json::field("reservationMemorandumMessage", &S::reservationMemorandumMessage, Text{}),
        json::field("reservationMemorandumMessageShort", &S::reservationMemorandumMessageShort, Text{}),
        json::field("reservationSatisfiedThanksMessage", &S::reservationSatisfiedThanksMessage, Text{}),
        json::field("reservationSatisfiedThanksMessageShort", &S::reservationSatisfiedThanksMessageShort,
                    Text{}),
        json::field("reservationNotSatisfiedMessage", &S::reservationNotSatisfiedMessage, Text{}),
        json::field("reservationNotSatisfiedMessageShort", &S::reservationNotSatisfiedMessageShort, Text{}),
        json::field("reservationLinkMessage", &S::reservationLinkMessage, Text{}),
        json::field("reservationAcquiredMessage", &S::reservationAcquiredMessage, Text{}),
        json::field("reservationAcquiredMessageShort", &S::reservationAcquiredMessageShort, Text{}),
        json::field("reservationMemorandumDaysOffset", &S::reservationMemorandumDaysOffset, Int<>{}),
        json::field("reservationMemorandumHoursOffset", &S::reservationMemorandumHoursOffset, Int<>{}),
        json::field("reservationSatisfiedThanksDaysOffset", &S::reservationSatisfiedThanksDaysOffset,
                    Int<>{}),
        json::field("reservationNotSatisfiedDaysOffset", &S::reservationNotSatisfiedDaysOffset, Int<>{}),
        json::field("clientCancellation", &S::clientCancellation,
                    json::Record<ReservationClientCancellation>{}),
        json::field("shop", &S::shop, json::Record<ShopDefinition>{}),
        json::field("slots", &S::slotsForDates, json::List<json::Record<ReservationSlotsForDate>>{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(DialogflowConfig, dialogflowFields)

KM_TABLE_RECORD_JSON(ReservationConfigSection, reservationSectionFields)

}  // namespace km
