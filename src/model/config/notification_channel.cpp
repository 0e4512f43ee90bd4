/*
 * Maps a notification channel to and from JSON. All its fields are optional texts, so an empty
 * object reads as a channel with nothing set.
 */
#include "notification_channel.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<NotificationChannel>& channelFields() {
    using N = NotificationChannel;
    static const json::Fields<N> f{
        json::field("type", &N::type, json::Text{}),
        json::field("username", &N::username, json::Text{}),
        json::field("password", &N::password, json::Text{}),
        json::field("apiKey", &N::apiKey, json::Text{}),
        json::field("serverAddress", &N::serverAddress, json::Text{}),
        json::field("senderName", &N::senderName, json::Text{}),
        json::field("replyTo", &N::replyTo, json::Text{}),
    };
    return f;
}

}  // namespace

// The password and API key are written with the rest, so the JSON is as sensitive as the record.
KM_TABLE_RECORD_JSON(NotificationChannel, channelFields)

}  // namespace km
