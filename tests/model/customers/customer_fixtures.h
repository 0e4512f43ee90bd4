/*
 * Supplies JSON texts for tests that read customer and loyalty records and compare what is written
 * back. Assembly runs from the inside out: the address goes into a plain customer, that customer
 * and a campaign go into a card or a discount code, and these go into the full customer. The
 * customers nested in cards and codes are plain ones, without cards or codes of their own, which
 * ends the nesting. Since each string is built at start-up from earlier ones, a fixture has to
 * stand below those it uses.
 */
#pragma once

// Rich JSON fixtures of the customer and loyalty records, every key set to a value other than its
// default, each exactly as the record writes it. The records nest each other, so the larger
// fixtures are put together from the smaller ones.

#include <string>

namespace km::test {

// Inline gives the program one shared string, however many test files include the header. The name
// parts, vatCode, fiscalCode and phone contact appear again in the search text below, so edit them
// together. The two lottery codes differ on purpose of telling them apart: LOT1 belongs to
// fiscalCodes and LOT2 to the address itself. The coordinates and the distance are exact binary
// fractions, so they come back with the same digits.
inline const std::string kAddressFixture =
    R"({"id":"a1","customerType":"private","externalId":"e1","SDIcustomerType":"B2C",)"
    R"("businessDescription":"Trattoria Blu","firstName":"Anna","lastName":"Neri","address":"Via Roma",)"
    R"("number":"3","province":"MI","city":"Milano","country":"IT","zipCode":"20121","intercomName":"Neri",)"
    R"("birthDate":"1980-05-17T00:00:00.000Z","gender":"F","pronoun":"lei","latitude":45.5,"longitude":9.25,)"
    R"("distanceFromBusiness":1.5,"fiscalCodes":{"fiscalCode":"NRENNA80E57F205X","vatCode":"01234567890",)"
    R"("sdiCode":"ABC1234","lotteryCode":"LOT1","ipaCode":"IPA1"},)"
    R"("specificVATDefinition":{"sellDepartment":3,"reason":"N4"},)"
    R"("preferredPayments":[{"context":"delivery","payment":"cash"}],)"
    R"("specificDiscountDefinitions":[{"context":"table","type":"percentage","value":"12.5","paymentCode":"d1"}],)"
    R"("contacts":[{"type":"phone","description":"casa","value":"0212345"},)"
    R"({"type":"email","description":"lavoro","value":"anna@example.invalid"}],)"
    R"("lotteryCode":"LOT2","isMain":true,"isSplitPayment":false,"isFromApp":true,)"
    R"("daoData":{"context":"ordine","riferimentoNumeroLinea":"1","idDocumento":"D1",)"
    R"("data":"2024-03-05T00:00:00.000Z","numItem":"2","codiceCommessaConvenzione":"CC","codiceCUP":"CUP",)"
    R"("codiceCIG":"CIG"}})";

// The search text of a customer whose only address is the fixture above.
inline const std::string kAddressSearchText =
    "Trattoria Blu - Anna Neri|01234567890|NRENNA80E57F205X|0212345";

// A customer with the given addresses (JSON list text or null) and nothing else but its
// password hash, dates and version, as written.
inline std::string plainCustomerFixture(const std::string& addresses, const std::string& searchText) {
    // The addresses are pasted in as raw JSON, so they must be a complete list or null. The search
    // text goes between quotes without escaping, so it must not contain quotes or backslashes. The
    // function does not derive one from the other: the caller has to pass the text that belongs to
    // the addresses.
    return R"({"_id":"c2","type":"customer","addresses":)" + addresses +
           R"(,"blockedPlaces":null,"usedPlaces":null,"fcmId":null,"passwordHash":"h2",)"
           R"("customerPoints":null,"discountCodes":null,"qelId":null,"fidelityCards":null,"isFromApp":false,)"
           R"("privacy":null,"createdAt":"2024-01-01T09:00:00.000Z","deletedAt":null,"updatedAt":null,)"
           R"("version":1,"searchDescription":")" +
           searchText + R"("})";
}

// The searchDescription is the code and the description joined by a slash, so a change to either
// must be repeated there. Amounts such as pointsPerEuro are text, while priority, durations and
// weekdays are plain numbers; swapping the forms would break an exact comparison.
inline const std::string kFidelityCampaignFixture =
    R"({"_id":"fc1","isActive":true,"priority":2,"code":"GOLD","description":"Carta oro",)"
    R"("validityDays":[1,2,3],"validFrom":"2024-01-01T00:00:00.000Z","validTo":"2024-12-31T23:59:59.000Z",)"
    R"("validOnlyOnShopCodes":["S1"],"statTags":["t1"],"validOnlyOnSomeProducts":["p1"],)"
    R"("targetingOnlySomeProducts":["p2"],"createdAt":"2023-12-01T10:00:00.000Z",)"
    R"("deletedAt":"2025-01-01T00:00:00.000Z","updatedAt":"2023-12-02T10:00:00.000Z","version":4,)"
    R"("searchDescription":"GOLD/Carta oro","isPrepaid":true,"isPostpaid":true,"canChargePoints":true,)"
    R"("pointsPerEuro":"1.5","winningPoints":"100","appliedDiscountType":"percentage",)"
    R"("appliedDiscountEntity":"10","appliedPaymentId":"pay1","printCustomerOnBill":true,)"
    R"("rechargeCardItems":["i1"],"winningCouponValue":"5","winningCouponMode":"fixed",)"
    R"("winningCouponKeepRemainder":true,"winningCouponDuration":30,"winningCouponValidityDays":[5,6],)"
    R"("creditLineMode":"monthly","creditLineLimit":"200.5"})";

// The ids have to agree with the nested records: campaignId fc1 with the campaign, customerId c2
// with the plain customer and customerAddressId a1 with its address. The searchDescription is the
// card code, a bar and then the customer's own search text, which gives "FC-001|Trattoria Blu -
// Anna Neri|..." here.
inline const std::string kFidelityCardFixture =
    R"({"_id":"card1","cardCode":"FC-001","campaignId":"fc1","notes":["n1"],"externalCodes":["x1"],)"
    R"("value":"25.5","points":"120","createdBy":"op1","creditLineMode":"monthly","creditLineLimit":"100",)"
    R"("statTags":["t3"],"campaign":)" +
    kFidelityCampaignFixture + R"(,"searchDescription":"FC-001|)" + kAddressSearchText +
    R"(","createdAt":"2024-01-10T12:00:00.000Z","updatedAt":"2024-01-11T12:00:00.000Z",)"
    R"("deletedAt":"2025-01-10T12:00:00.000Z","version":5,"customer":)" +
    plainCustomerFixture("[" + kAddressFixture + "]", kAddressSearchText) +
    R"(,"customerAddressId":"a1","customerId":"c2"})";

// Its id dc1 is what the discount code below refers to. As in the fidelity campaign, the
// searchDescription repeats code and description, here "SPRING/Primavera".
inline const std::string kDiscountCampaignFixture =
    R"({"_id":"dc1","priority":1,"code":"SPRING","description":"Primavera","validityDays":[6,7],)"
    R"("validOnlyOnShopCodes":["S1"],"statTags":["t"],"validOnlyOnSomeProducts":["p1"],)"
    R"("targetingOnlySomeProducts":["p2"],"createdAt":"2024-02-01T08:00:00.000Z",)"
    R"("deletedAt":"2024-09-01T00:00:00.000Z","updatedAt":"2024-02-02T08:00:00.000Z","version":2,)"
    R"("searchDescription":"SPRING/Primavera","isPercentage":true,"entity":"15","isUsageLimited":false,)"
    R"("isDecreasingPoints":true,"isClearingPoints":false,"isCustomerNeeded":false,"usageLimit":3,)"
    R"("duration":10,"startOffset":1,"minValueToAllowCreation":"20","maxAdmittedValue":"50.25",)"
    R"("validFrom":"2024-03-01T00:00:00.000Z","validTo":"2024-06-01T00:00:00.000Z","isActive":false,)"
    R"("deliveryType":"delivery","keepRemainder":true,"usageValidityDays":[1,5]})";

// The campaign and the customer are spliced into the middle of the text, because their keys must
// keep the place where the record writes them. The customer has null addresses and so nothing to
// search by, which is why its search text is passed as empty. Its id still has to match customerId
// c2.
inline const std::string kDiscountCodeFixture =
    R"({"_id":"d1","code":"ABCD2345","type":"cashChange","campaignId":"dc1","campaign":)" +
    kDiscountCampaignFixture +
    R"(,"appCustomer":"app1","isChangeCoupon":true,"isPercentage":true,"entity":"2.5","isUsageLimited":true,)"
    R"("isDecreasingPoints":true,"isClearingPoints":true,"usageLimit":2,"validFrom":"2024-03-01T00:00:00.000Z",)"
    R"("validTo":"2024-04-01T00:00:00.000Z","exhausted":true,"persistent":false,"orderTotal":"30.5","customer":)" +
    plainCustomerFixture("null", "") +
    R"(,"customerId":"c2","validOnlyOnShopCodes":["S1"],"validOnlyOnSomeProducts":["p1"],"validityDays":[1,2],)"
    R"("targetingOnlySomeProducts":["p3"],"virtual":true,"statTags":["t2"],"deliveryType":"takeaway",)"
    R"("keepRemainder":true,"usageValidityDays":[3]})";

// The outer customer is c1 while those nested in its code and card are c2, so a mix-up between the
// levels shows in the text. Its addresses hold the one shared address, and therefore its search
// text is the same constant that the card's customer uses. A key added to a nested record is
// edited once in its own fixture and reaches this one through the joins.
inline const std::string kCustomerFixture =
    R"({"_id":"c1","type":"business","addresses":[)" + kAddressFixture +
    R"(],"blockedPlaces":["p1"],"usedPlaces":["p2"],"fcmId":"f1","passwordHash":"h1",)"
    R"("customerPoints":[{"cc":"cc1","points":40,"entity":"e1"}],"discountCodes":[)" +
    kDiscountCodeFixture +
    R"(],"qelId":{"telephone":"333","email":"anna@example.invalid"},"fidelityCards":[)" +
    kFidelityCardFixture +
    R"(],"isFromApp":true,"privacy":{"general":true,"marketing":false,"profiling":true},)"
    R"("createdAt":"2023-11-01T10:00:00.000Z","deletedAt":"2025-11-01T10:00:00.000Z",)"
    R"("updatedAt":"2023-11-02T10:00:00.000Z","version":3,"searchDescription":")" +
    kAddressSearchText + R"("})";

}  // namespace km::test
