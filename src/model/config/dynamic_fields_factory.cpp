/*
 * Maps one field of a run-time form to and from JSON. The name table serves both the JSON "type"
 * and toString, and the field table serves both reading and writing. fromJson fills the record
 * through the field table first, then checks separately that "type" was given.
 */
#include "dynamic_fields_factory.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// These texts are the stored spelling of each kind, so int_ and double_ appear in JSON without the
// underscore.
constexpr json::EnumName<DynamicFactoryType> kFactoryTypeNames[] = {
    {DynamicFactoryType::boolean, "boolean"},   {DynamicFactoryType::string, "string"},
    {DynamicFactoryType::int_, "int"},          {DynamicFactoryType::double_, "double"},
    {DynamicFactoryType::dateTime, "dateTime"}, {DynamicFactoryType::timeOfDay, "timeOfDay"},
    {DynamicFactoryType::single, "single"},     {DynamicFactoryType::multiple, "multiple"},
};
constexpr json::Enum<DynamicFactoryType> kFactoryTypes{kFactoryTypeNames};

const json::Fields<DynamicFieldsFactory>& factoryFields() {
    using D = DynamicFieldsFactory;
    static const json::Fields<D> f{
        json::field("key", &D::key, json::Text{}, json::Required),
        json::field("value", &D::value, json::Raw{}),
        json::field("type", &D::type, kFactoryTypes),
        json::field("shortDescription", &D::shortDescription, json::Text{}),
        json::field("longDescription", &D::longDescription, json::Text{}),
        json::field("options", &D::options, json::TextList{}),
        json::field("required", &D::required, json::Bool{}),
    };
    return f;
}

}  // namespace

std::string toString(DynamicFactoryType type) {
    return "DynamicFactoryType." + std::string(kFactoryTypes.name(type));
}

DynamicFieldsFactory DynamicFieldsFactory::fromJson(const boost::json::value& v) {
    DynamicFieldsFactory d = json::readRecord(factoryFields(), v);
    // The table does not mark "type" as required, so {"key":"note"} gets through it with the
    // default kind, string, and is refused here with the list of accepted names. get_object() does
    // not check that v is an object, so this test must stay after readRecord.
    if (!json::member(v.get_object(), "type"))
        throw JsonError("a value must be provided, one of " + kFactoryTypes.accepted()).prefixKey("type");
    return d;
}

KM_TABLE_RECORD_WRITE(DynamicFieldsFactory, factoryFields)

}  // namespace km
