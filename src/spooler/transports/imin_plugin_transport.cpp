#include "imin_plugin_transport.h"

#include <charconv>
#include <string_view>

#include <boost/json/value.hpp>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/logger.h"
#include "spooler/platform/cv_iminprint.h"

namespace km {

namespace {

using Call = CvIminprint::Answer;

MorvexLogger& log() {
    return Logging::logger();
}

struct TextCommand {
    std::string_view command;
    Call (*play)(QString value);
};
constexpr TextCommand kTextCommands[] = {
    {"bold", &CvIminprint::bold},         {"center", &CvIminprint::center},
    {"fontType", &CvIminprint::fontType}, {"paperCut", &CvIminprint::paperCut},
    {"print", &CvIminprint::print},
};

struct PlainCommand {
    std::string_view command;
    Call (*play)();
};
constexpr PlainCommand kPlainCommands[] = {{"lf", &CvIminprint::lf},
                                           {"openCashBox", &CvIminprint::openCashBox}};

// A decimal integer, an optional sign included, and nothing else.
std::optional<int> decimalInteger(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

QString qText(const boost::json::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The plug-in call that plays the row, already started; none when the row is skipped: an unknown
// command, or arguments that do not fit it.
std::optional<Call> callOf(const boost::json::object& row) {
    const boost::json::value* commandValue = row.if_contains("command");
    const boost::json::string* command = commandValue ? commandValue->if_string() : nullptr;
    if (!command) return std::nullopt;
    for (const PlainCommand& c : kPlainCommands)
        if (c.command == *command) return c.play();

    const boost::json::value* argsValue = row.if_contains("args");
    const boost::json::array* args = argsValue ? argsValue->if_array() : nullptr;
    if (!args || args->empty()) return std::nullopt;
    const boost::json::string* first = args->front().if_string();
    if (!first) return std::nullopt;

    for (const TextCommand& c : kTextCommands)
        if (c.command == *command) return c.play(qText(*first));
    if (*command == "fontSize") {
        const std::optional<int> size = decimalInteger(*first);
        if (!size) return std::nullopt;
        return CvIminprint::fontSize(*size);
    }
    if (*command == "printImage") {
        if (args->size() < 2) return std::nullopt;
        // The device's codes are 0 for a left and 1 for a centred image; any other alignment
        // is centred.
        const boost::json::string* alignment = (*args)[1].if_string();
        return CvIminprint::printImage(qText(*first), alignment && *alignment == "left" ? 0 : 1);
    }
    return std::nullopt;
}

// The "rows" list of the payload; none, with the reason in the log, when the payload does not
// read as such.
std::optional<boost::json::array> rowsOf(const PrintJob& job) {
    if (!job.doc.payload) {
        log().e("Stampante iMin: il lavoro " + job.id + " non ha contenuto da stampare");
        return std::nullopt;
    }
    try {
        boost::json::value payload = json::parse(*job.doc.payload);
        if (boost::json::object* object = payload.if_object())
            if (boost::json::value* rows = object->if_contains("rows"))
                if (rows->is_array()) return std::move(rows->get_array());
        log().e("Stampante iMin: il contenuto del lavoro " + job.id + " non ha la lista \"rows\"");
    } catch (...) {
        log().e("Stampante iMin: il contenuto del lavoro " + job.id + " non è un testo JSON valido",
                std::current_exception());
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<IMinPluginTransport> IMinPluginTransport::createIMinPluginTransport() {
    return std::shared_ptr<IMinPluginTransport>(new IMinPluginTransport());
}

QCoro::Task<bool> IMinPluginTransport::deliver(PrintJob job) {
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    if (!initialized) {
        try {
            Call setUp = CvIminprint::initPrinter();
            co_await setUp;
            initialized = true;
        } catch (...) {
            // Not set up: this job fails and the next delivery tries again.
            log().e("Impossibile inizializzare la stampante iMin: " +
                    describeError(std::current_exception()));
            co_return false;
        }
    }

    const std::optional<boost::json::array> rows = rowsOf(job);
    if (!rows) co_return false;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const boost::json::object* row = (*rows)[i].if_object();
        if (!row) {
            log().e("Stampante iMin: la riga " + std::to_string(i) + " del lavoro " + job.id +
                    " non è un oggetto");
            co_return false;
        }
        std::optional<Call> call = callOf(*row);
        if (!call) continue;
        try {
            co_await *call;
        } catch (...) {
            // The server sends the job again: the rest of it is not printed now.
            log().e("Errore della stampante iMin alla riga " + std::to_string(i) + " del lavoro " + job.id +
                    ": " + describeError(std::current_exception()));
            co_return false;
        }
    }
    co_return true;
}

}  // namespace km
