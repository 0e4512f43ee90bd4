/*
 * Reads and writes the welcome ticket settings through one table; from an empty object the ticket
 * is inactive, text and printer are unset, and excludeOnBar is false.
 */
#include "welcome_ticket.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<WelcomeTicket>& welcomeTicketFields() {
    static const json::Fields<WelcomeTicket> f{
        json::field("active", &WelcomeTicket::active, json::Bool{}),
        json::field("text", &WelcomeTicket::text, json::Text{}),
        json::field("printer", &WelcomeTicket::printer, json::Text{}),
        json::field("excludeOnBar", &WelcomeTicket::excludeOnBar, json::Bool{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(WelcomeTicket, welcomeTicketFields)

}  // namespace km
