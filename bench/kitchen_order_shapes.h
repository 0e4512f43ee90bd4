#pragma once

// Kitchen orders as the server sends them: rows with a full item snapshot each, variants nested
// under their product (one with an ingredient of its own), two rows already touched by the kitchen
// (a list of corrections each, every correction with the row before and after), and the table's
// location with its room, terminal and operator.

#include <string>

namespace km::bench {

inline std::string price(const char* when, const char* list, const char* amount) {
    return std::string(R"({"valuta":"EUR","main":true,"when":")") + when + R"(","livello":1,"prezzop":")" +
           amount + R"(","prezzom":"0","listino":")" + list +
           R"(","sellDepartment":2,"hidden":false,"cascade":false})";
}

inline std::string description(const std::string& text, const char* language) {
    return R"({"main":true,"contenuto":")" + text + R"(","lingua":")" + language + R"("})";
}

// An item snapshot as the server sends it in a row: prices for four price lists, descriptions in
// three contexts and two languages, properties with allergens and doses, printers and flags.
inline std::string itemText(const std::string& id, const std::string& name, const char* type, bool variant) {
    std::string s = R"({"_id":")" + id + R"(","ccrvn":"P-)" + id.substr(id.size() - 4) +
                    R"(","active":true,"tipo":")" + type +
                    R"(","disponibilita":40,"disponibilitaBase":50,"reorderThreshold":5,)"
                    R"("img":"https://cdn.example.it/img/)" +
                    id +
                    R"(.png","barCodes":["8001234567890"],"tags":["64b7f0c2a1e4d3b2c1a09f01"],)"
                    R"("statTags":["pizze","forno"],"varIngr":["64b7f0c2a1e4d3b2c1a09f11",)"
                    R"("64b7f0c2a1e4d3b2c1a09f12","64b7f0c2a1e4d3b2c1a09f13"],"stampante":"Pizzeria,Cucina",)"
                    R"("createdAt":"2023-11-02T08:15:30.000Z","updatedAt":"2024-02-20T17:40:12.123Z",)"
                    R"("color":"#E53935","orderOrdering":12,"billOrdering":12,"productionCost":"1.85",)"
                    R"("externalCodes":["EXT-12"],"plu":"12","riderLoadCapacityClass":"medium",)"
                    R"("flags":{"dont_sort_child":"0","f11":"0","f12":"0"},"prodLoad":1,"prodTime":8,)"
                    R"("varGroups":[{"tagId":"64b7f0c2a1e4d3b2c1a09f21","min":0,"max":3,)"
                    R"("memberIds":["64b7f0c2a1e4d3b2c1a09f11","64b7f0c2a1e4d3b2c1a09f12"]}],)";
    s += R"("descrizioneEstesa":[)" + description(name + " con pomodoro San Marzano e basilico", "IT") + "," +
         description(name + " with San Marzano tomato and basil", "EN") + "],";
    s += R"("multiLanguageOrderDescription":[)" + description(name, "IT") + "],";
    s += R"("billDescription":[)" + description(name, "IT") + R"(],"descrizione":[)" +
         description(name, "IT") + "," + description(name, "EN") + "],";
    s += R"("prezzo":[)" + price("prod", "L1", "7.5") + "," + price("prod", "L2", "8") + "," +
         price("prod", "ASPORTO", "6.5") + "," + price("var", "L1", "1.5") + "],";
    s += R"("extraProps":{"isProdotto":)" + std::string(variant ? "false" : "true") + R"(,"isVariante":)" +
         (variant ? "true" : "false") +
         R"(,"vegetariano":true,"quantificabile":true,"iconeAllergeni":["glutine","latte"],)"
         R"("dosi":[{"id":"add","label":"+","shortLabel":"+","kind":"add","enabled":true,"order":0}]}})";
    return s;
}

inline std::string rowText(const std::string& id, const char* productType, int block, int level, int quantity,
                           const std::string& item, const std::string& children,
                           const char* status = "pending", int finished = 0) {
    return R"({"id":")" + id + R"(","productType":")" + productType + R"(","block":)" +
           std::to_string(block) + R"(,"level":)" + std::to_string(level) + R"(,"quantity":)" +
           std::to_string(quantity) + R"(,"priceListId":"L1","item":)" + item + R"(,"child":[)" + children +
           R"(],"computedPrice":"7.5","computedRowTotal":"15","unitPrice":"7.5","taxRate":"10",)"
           R"("createdAt":"2024-03-05T19:00:00.000Z","notes":["ben cotta"],)"
           R"("kmWorkingStatus":{"updatedAt":"2024-03-05T19:02:00.000","finishedQuantity":)" +
           std::to_string(finished) + R"(,"isNew":true,"workingStatus":")" + status + R"("},"prodTime":8})";
}

inline std::string variantText(const std::string& id, int block, int n, const char* name,
                               const std::string& children = "") {
    return rowText(id, "var", block, 1, 1,
                   itemText("64b7f0c2a1e4d3b2c1a" + std::to_string(n), name, "var", true), children);
}

// Top row r of an order, with its variants: the first of every seven has two variants and an
// ingredient under the second, then two, one and two variants, and three rows without any.
inline std::string topRowText(const std::string& order, int r, const char* status = "pending",
                              int finished = 0) {
    const std::string id = order + "-r" + std::to_string(r);
    const int n = 1000 + r;
    const int block = 1 + r % 3;
    std::string variants;
    switch (r % 7) {
        case 0: {
            const std::string ingredient =
                rowText(id + "-v2-i", "ingr", block, 2, 1,
                        itemText("64b7f0c2a1e4d3b2c1a0" + std::to_string(n), "Origano", "ingr", true), "");
            variants = variantText(id + "-v1", block, 10000 + n, "Doppia mozzarella") + "," +
                       variantText(id + "-v2", block, 20000 + n, "Senza basilico", ingredient);
            break;
        }
        case 1:
        case 3:
            variants = variantText(id + "-v1", block, 10000 + n, "Bufala") + "," +
                       variantText(id + "-v2", block, 20000 + n, "Ben cotta");
            break;
        case 2:
            variants = variantText(id + "-v1", block, 10000 + n, "Senza glutine");
            break;
        default:
            break;
    }
    return rowText(id, "prod", block, 0, 1 + r % 4,
                   itemText("64b7f0c2a1e4d3b2c1a3" + std::to_string(n), "Margherita " + std::to_string(n),
                            "prod", false),
                   variants, status, finished);
}

inline std::string correctionText(const std::string& uuid, const std::string& type, const std::string& before,
                                  const std::string& after, const std::string& entities) {
    return R"({"uuid":")" + uuid + R"(","creationTime":"2024-03-05T19:10:00.000Z","originalRow":)" + before +
           R"(,"changedRow":)" + after + R"(,"type":")" + type + "\"" + entities + "}";
}

inline std::string locationText(int table) {
    const std::string t = std::to_string(table);
    return R"({"room":{"_id":"room-1","description":"Sala grande","tables":["t)" + t +
           R"("],"ordering":2},"table":{"_id":"t)" + t +
           R"(","businessRoomId":"room-1","places":6,)"
           R"("descrizione":"Tavolo )" +
           t +
           R"(","createdAt":"2024-04-01T10:00:00.000Z","version":2},)"
           R"("terminal":{"sn":"HH-01","type":"HandHeld","description":"Palmare sala"},)"
           R"("operator":{"uuid":"op-1","firstName":"Anna","lastName":"Rossi",)"
           R"("createdAt":"2024-02-01T08:00:00.000Z","version":3}})";
}

// Kitchen order k with `topRows` top rows as the server sends it. With seven top rows it has
// fifteen rows in all. In a worked order the last two top rows but one have been worked on: the
// first is partly done, the second stopped, each with its list of corrections.
inline std::string kitchenOrderServerText(int k, int topRows, bool worked = true) {
    const std::string order = "order-" + std::to_string(k);
    const int partly = worked ? topRows - 3 : -1;
    const int stopped = worked ? topRows - 2 : -1;
    std::string rows;
    for (int r = 0; r < topRows; ++r) {
        if (r) rows += ",";
        if (r == partly) {
            rows += topRowText(order, r, "started", 1);
        } else if (r == stopped) {
            rows += topRowText(order, r, "stopped");
        } else {
            rows += topRowText(order, r);
        }
    }
    const std::string corrections =
        !worked ? std::string("{}")
                : "{\"" + order + "-r" + std::to_string(partly) + "\":[" +
                      correctionText(order + "-c1", "PartialEvasion", topRowText(order, partly),
                                     topRowText(order, partly, "pending", 1), R"(,"integerEntity":1)") +
                      "],\"" + order + "-r" + std::to_string(stopped) + "\":[" +
                      correctionText(order + "-c2", "StopWorkingOnRow", topRowText(order, stopped),
                                     topRowText(order, stopped, "stopped"), "") +
                      "]}";
    return R"({"id":"ko-)" + std::to_string(k) +
           R"(","createdAt":"2024-03-05T19:05:00.000Z","type":"order",)"
           R"("order":{"_id":")" +
           order + R"(","location":)" + locationText(k % 40 + 1) +
           R"(,"status":{"createdAt":"2024-03-05T19:00:00.000Z"},"child":[)" + rows + R"(],"corrections":)" +
           corrections +
           R"(,"createdAt":"2024-03-05T19:00:00.000Z","globals":{"ctx":{"coperti":4}},)"
           R"("getsNumberFromPrinter":false,"version":1},"location":)" +
           locationText(k % 40 + 1) + R"(,"kitchenWorkingBlock":1,"relatedPrinters":["Cucina","Pizzeria"]})";
}

}  // namespace km::bench
