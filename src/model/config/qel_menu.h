#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "model/config/dynamic_home_page.h"
#include "model/config/opening_time.h"
#include "model/config/payment_spec.h"
#include "model/config/self_ordering.h"
#include "model/customers/account_sms.h"
#include "model/customers/credit_card_information.h"
#include "model/customers/delivery_object.h"
#include "model/customers/fidelity_coupon.h"
#include "model/customers/safe_pay_after.h"
#include "model/printing/printer_mappings.h"

namespace km {

// General options of the online menu.
struct GeneralQelMenuData {
    bool online = true;
    bool hideIngredients = true;
    std::int64_t prodMaxVar = 0;
    // The three amounts never fail to read: what is no amount reads as zero.
    Decimal minOrderable;
    Decimal maxOrderable;
    std::string imageType = "M";
    std::string viewType;
    bool highResImages = false;
    Decimal fidelityCardThreshold;

    static GeneralQelMenuData fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const GeneralQelMenuData&, const GeneralQelMenuData&) = default;
};

// The texts of a destination, one list per language.
struct CustomDestination {
    std::vector<std::string> IT;
    std::vector<std::string> DE;
    std::vector<std::string> FR;
    std::vector<std::string> ES;
    std::vector<std::string> EN;

    static CustomDestination fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CustomDestination&, const CustomDestination&) = default;
};

// The text printed beside a QR code on its template.
struct QRText {
    std::int64_t size = 24;
    std::string font;
    std::int64_t textX = 0;
    std::int64_t textY = 0;
    std::int64_t textMask = 0;

    static QRText fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const QRText&, const QRText&) = default;
};

// A print template of QR codes: the picture file and the box of the code on it (position, width,
// height), with an optional text.
struct CustomQRTemplate {
    std::optional<std::string> file;
    std::int64_t qrX = 0;
    std::int64_t qrY = 0;
    std::int64_t qrW = 0;
    std::int64_t qrH = 0;
    std::optional<QRText> text;

    static CustomQRTemplate fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CustomQRTemplate&, const CustomQRTemplate&) = default;
};

// QR codes printed on both sides of a card.
struct CustomQRCoordinates {
    bool isActive = false;
    std::optional<std::string> file;
    std::optional<CustomQRTemplate> front;
    std::optional<CustomQRTemplate> back;

    static CustomQRCoordinates fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CustomQRCoordinates&, const CustomQRCoordinates&) = default;
};

// The published versions of the ordering app.
struct AppVersion {
    std::string ios;
    std::string android;

    static AppVersion fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const AppVersion&, const AppVersion&) = default;
};

// The shop's settings of the online menu and ordering app; carried by the configuration and
// written back unchanged. The nested records without a "none" are made with their defaults when
// the document lacks them, and the flag map always holds the two bill flags.
class QelMenu : public ObjectWithGenericFlags {
  public:
    std::int64_t minRequiredOrderVersion = 0;
    std::string shortAppLink;
    std::string personalPwaUrl;
    std::string privacyPageUrl;
    bool hasPrivateAppCustomerDB = false;
    std::optional<std::string> telegramChatID;
    std::string appBundleId;
    std::vector<CustomDestination> customDestinations;
    GeneralQelMenuData general;
    std::optional<PaymentSpec> paymentObject;  // JSON "payment"
    std::optional<AccountSMS> accountSMS;
    CustomQRTemplate customQRTemplate;
    CustomQRCoordinates customQRCoordinates;
    OpeningTime openingTime;
    OpeningTime publicOpeningTime;
    CreditCardInformation creditCardInformation;
    FidelityCoupon fidelityCoupon;
    AppVersion appVersion;
    DeliveryObject deliveryObject;
    SafePayAfter safePayAfter;
    SelfOrdering selfOrdering;
    bool newWebappSelfOrdering = false;
    bool showPlusMinusButtons = false;
    bool hideTagIcons = false;
    bool ignoreTakeAwayLoad = false;
    std::optional<PrinterMappings> printerMappings;
    std::optional<DynamicHomePageSettings> dynamicHomePageSettings;
    std::int64_t qrExpirationMinutes = 60;
    bool alwaysOpenDetail = false;
    bool showBarCodeAtTheEnd = false;
    bool askCoverOnFirstOrder = false;
    std::optional<std::vector<std::string>> mandatoryRoles;
    // `flags` comes from the base.

    // Every setting at its default, the two bill flags at "0".
    QelMenu();

    // No key is required; the flags are rebuilt from the stored ones (a stored value beats the
    // default, keys that no definition names are dropped).
    static QelMenu fromJson(const boost::json::value& v);
    // All 33 keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    // "dematerialize_bill" and "always_print_dematerialized_bill".
    static const std::vector<GenericFlagSpec>& flagSpec();
};

}  // namespace km
