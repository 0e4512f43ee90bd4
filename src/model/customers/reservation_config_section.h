#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/config/dynamic_fields_factory.h"
#include "model/config/shop_definition.h"
#include "reservation_client_cancellation.h"
#include "reservation_duration.h"
#include "reservation_slots_for_date.h"

namespace km {

// The settings of a conversational agent that takes reservations.
struct DialogflowConfig {
    bool enabled = false;
    std::optional<std::string> projectId;
    std::optional<std::string> locationId;
    std::optional<std::string> agentId;

    static DialogflowConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DialogflowConfig&, const DialogflowConfig&) = default;
};

// The default texts of the messages sent to guests. The placeholders {places}, {date}, {time},
// {shopName} and {link} are carried as text; the system never fills them.
namespace ReservationMessages {
inline constexpr const char* kConfirmed =
    "La sua prenotazione per {places} persone del {date} per le {time} è stata confermata dal gestore. La "
    "aspettiamo !";
inline constexpr const char* kConfirmedShort =
    "La sua prenotazione del {date} per le {time} è stata confermata dal gestore. La aspettiamo !";
inline constexpr const char* kCancelled =
    "La sua prenotazione per {places} del {date} per le {time} è stata annullata dal gestore. Ci scusiamo "
    "per il "
    "disagio.";
inline constexpr const char* kCancelledShort =
    "La sua prenotazione del {date} per le {time} è stata annullata dal gestore. Ci scusiamo per il disagio.";
inline constexpr const char* kMemorandum =
    "Gentile cliente, le ricordiamo la sua prenotazione per {places} persone del {date} per le {time}. La "
    "aspettiamo !";
inline constexpr const char* kMemorandumShort =
    "Gentile cliente, le ricordiamo la sua prenotazione del {date} per le {time}. La aspettiamo !";
inline constexpr const char* kThanks =
    "Grazie per la sua prenotazione per {places} persone del {date} per le {time}. Speriamo che si sia "
    "trovato "
    "bene qui da noi !";
inline constexpr const char* kThanksShort =
    "Grazie per la sua prenotazione del {date} per le {time}. Speriamo che si sia trovato bene qui da noi !";
// Both forms of the missed-visit message.
inline constexpr const char* kNotSatisfied =
    "Ci dispiace che non sia potuto venire il {date} alle {time}. Speriamo di rivederla in futuro !.";
inline constexpr const char* kLink =
    "Grazie per averci contattato. Per prenotare presso {shopName} segua questo link: {link}";
inline constexpr const char* kAcquired =
    "Abbiamo ricevuto la tua prenotazione ! Riceverai a breve un messaggio di conferma o cancellazione della "
    "prenotazione da parte del locale.";
inline constexpr const char* kAcquiredShort =
    "Prenotazione ricevuta ! Riceverai un messaggio di conferma o cancellazione della prenotazione da parte "
    "del "
    "locale.";
}  // namespace ReservationMessages

// How the shop takes table reservations: the service switch, the booking window, slot length,
// durations, blocked days and the guest's cancellation rule; the slots by date; the booking page;
// the conversational agent; the extra questions; and the texts of the messages to guests with their
// sending offsets. Every key is optional; an absent or null message takes its default text.
struct ReservationConfigSection {
    bool serviceEnabled = false;
    std::int64_t autoConfirmThreshold = 0;
    bool multiDayConfig = false;
    bool kidPlacesEnabled = false;
    std::optional<std::vector<DateTime>> blockedDays;
    std::optional<std::vector<ReservationDuration>> reservationDurations;
    std::optional<std::string> phoneNumber;
    bool isOperatorTransfertActive = false;
    std::optional<std::string> operatorPhoneNumber;
    std::int64_t slotDuration = 15;
    std::int64_t startOffset = 15;
    std::int64_t endOffset = 15;
    std::int64_t deltaSinceNowToStart = 30;
    std::int64_t maxPlacesReservable = 30;
    std::int64_t futureReservationDays = 7;
    std::string notificationMessageOk = ReservationMessages::kConfirmed;
    std::string notificationMessageOkShort = ReservationMessages::kConfirmedShort;
    std::string notificationMessageKo = ReservationMessages::kCancelled;
    std::string notificationMessageKoShort = ReservationMessages::kCancelledShort;
    std::optional<std::string> logo;
    std::optional<DialogflowConfig> dialogflowConfig;
    std::int64_t tableNotificationOffset = 0;
    std::optional<std::string> shopDescription;
    std::optional<std::string> primaryColor;
    bool useExactColor = false;
    std::optional<std::vector<DynamicFieldsFactory>> extraQuestions;
    std::string reservationMemorandumMessage = ReservationMessages::kMemorandum;
    std::string reservationMemorandumMessageShort = ReservationMessages::kMemorandumShort;
    std::string reservationSatisfiedThanksMessage = ReservationMessages::kThanks;
    std::string reservationSatisfiedThanksMessageShort = ReservationMessages::kThanksShort;
    std::string reservationNotSatisfiedMessage = ReservationMessages::kNotSatisfied;
    std::string reservationNotSatisfiedMessageShort = ReservationMessages::kNotSatisfied;
    std::string reservationLinkMessage = ReservationMessages::kLink;
    std::string reservationAcquiredMessage = ReservationMessages::kAcquired;
    std::string reservationAcquiredMessageShort = ReservationMessages::kAcquiredShort;
    std::int64_t reservationMemorandumDaysOffset = 0;
    std::int64_t reservationMemorandumHoursOffset = 0;
    std::int64_t reservationSatisfiedThanksDaysOffset = 0;
    std::int64_t reservationNotSatisfiedDaysOffset = 0;
    std::optional<ReservationClientCancellation> clientCancellation;
    std::optional<ShopDefinition> shop;
    // JSON "slots"; named apart from its key, which the Qt screens take for a keyword.
    std::vector<ReservationSlotsForDate> slotsForDates;

    static ReservationConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const ReservationConfigSection&, const ReservationConfigSection&) = default;
};

}  // namespace km
