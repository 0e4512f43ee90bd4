/*
 * Reads and writes a provider operation's outcome through a single field table, which the closing
 * macro turns into all three JSON functions.
 */
#include "fattura_elettronica_operation_result.h"

#include "model/table_record.h"

namespace km {

namespace {

using Result = FatturaElettronicaServiceProviderOperationResult;

const json::Fields<Result>& operationResultFields() {
    // The keys are independent and none is Required: an absent result stays distinct from false,
    // and an error can come with or without data.
    static const json::Fields<Result> f{
        json::field("result", &Result::result, json::Bool{}),
        json::field("error", &Result::error, json::Text{}),
        json::field("data", &Result::data, json::RawObject{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(Result, operationResultFields)

}  // namespace km
