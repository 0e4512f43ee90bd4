/*
 * Hands a job's bytes to the Sunmi plug-in while holding the transport's lock, so that the pieces
 * of two jobs under the same lock do not mix. The public call wraps the private coroutine and
 * turns its exceptions into a logged false. Inside, the order is lock, set-up if none has
 * succeeded yet, then the payload piece by piece up to the first error.
 */
#include "sunmi_virtual_bluetooth_transport.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "spooler/platform/sunmi_plugin.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

}  // namespace

std::shared_ptr<SunMiVirtualBluetoothTransport>
SunMiVirtualBluetoothTransport::createSunMiVirtualBluetoothTransport() {
    return std::shared_ptr<SunMiVirtualBluetoothTransport>(new SunMiVirtualBluetoothTransport());
}

QCoro::Task<bool> SunMiVirtualBluetoothTransport::deliver(PrintJob job) {
    try {
        QCoro::Task<bool> delivering = _deliver(std::move(job));
        co_return co_await delivering;
    } catch (...) {
        log().e("Error sending payload to SunMi: " + describeError(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> SunMiVirtualBluetoothTransport::_deliver(PrintJob job) {
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock(lockTimeout);
    // The guard lives until the coroutine ends, so the lock covers the set-up and each piece. None
    // means that lockTimeout ran out; the throw below then becomes false in deliver.
    const std::optional<AsyncLock::Guard> guard = co_await locking;
    if (!guard)
        throw std::runtime_error("la stampante è occupata da un'altra stampa da più di " +
                                 std::to_string(lockTimeout.count()) + " ms");

    if (!initialized) {
        // Set up again at the next delivery unless this one succeeds.
        SunmiPlugin::Answer setUp = SunmiPlugin::initPrinter();
        const std::optional<QString> error = co_await setUp;
        if (error) {
            log().w("Error init SunMi printer");
            co_return false;
        }
        initialized = true;
    }

    if (!job.doc.payload)
        throw std::invalid_argument("il lavoro " + job.id + " non ha contenuto da stampare");
    const QByteArray payload(job.doc.payload->data(), qsizetype(job.doc.payload->size()));
    // One piece at least: an empty payload is handed over as it is.
    qsizetype offset = 0;
    // mid cuts the last piece to what is left: 300000 bytes go as 131072, 131072 and 37856.
    do {
        SunmiPlugin::Answer printing = SunmiPlugin::rawPrint(payload.mid(offset, kChunkSize));
        const std::optional<QString> error = co_await printing;
        if (error) {
            log().d("Error sending data to SunMi printer");
            co_return false;
        }
        offset += kChunkSize;
    } while (offset < payload.size());
    co_return true;
}

}  // namespace km
