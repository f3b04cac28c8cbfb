#include "middleware/common/RpcJsonText.h"

#include "presentation/JsonMessage.h"
#include "presentation/RapidJson.h"

namespace service::middleware::json_text {

namespace {

using Writer = sl::JsonTextWriter<>;

// The keys, brackets and number around an answer's result and sender, and its line feed.
constexpr size_t cEnvelopeBytes = 64;

void string(Writer& writer, const std::string& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void key(Writer& writer, const char* name)
{
    writer.Key(name);
}

// An array text that the writer takes as it is (it was written by a JSON writer already).
void rawArray(Writer& writer, const std::string& array)
{
    writer.RawValue(array.data(), array.size(), rapidjson::kArrayType);
}

std::string finishWithId(sl::JsonTextOutput& output, Writer& writer, const std::string& sender, uint32_t id)
{
    key(writer, "id");
    writer.StartArray();
    string(writer, sender);
    writer.Uint(id);
    writer.EndArray();
    writer.EndObject();
    return std::move(output.text);
}

} // namespace

std::string call(const std::string& method, const std::string& params, const std::string& sender, uint32_t id)
{
    sl::JsonTextOutput output;
    Writer writer(output);
    writer.StartObject();
    key(writer, "method");
    string(writer, method);
    key(writer, "params");
    rawArray(writer, params);
    return finishWithId(output, writer, sender, id);
}

std::string success(const std::string& result, const std::string& sender, uint32_t id)
{
    sl::JsonTextOutput output;
    // A result may be a large text: room for it at once spares the copies of a growing buffer.
    output.text.reserve(result.size() + sender.size() + cEnvelopeBytes);
    Writer writer(output);
    writer.StartObject();
    key(writer, "result");
    rawArray(writer, result);
    return finishWithId(output, writer, sender, id);
}

std::string error(uint32_t code, const std::string& codeName, const std::string& sender, uint32_t id)
{
    sl::JsonTextOutput output;
    Writer writer(output);
    writer.StartObject();
    key(writer, "error");
    writer.StartArray();
    writer.Uint(code);
    string(writer, codeName);
    writer.EndArray();
    return finishWithId(output, writer, sender, id);
}

void readId(sl::JsonMessage& message, std::string& sender, uint32_t& id)
{
    std::string readSender;
    unsigned int readNumber = 0;
    message.StartReadVariantArrayFromObj("id");
    try {
        message.ReadString(readSender);
        message.ReadUnsignedInt(readNumber);
    } catch (...) {
        message.StopReadVariantArrayFromObj();
        throw;
    }
    message.StopReadVariantArrayFromObj();
    sender = readSender;
    id = readNumber;
}

std::optional<std::string> firstParam(const std::string& params)
{
    rapidjson::Document array;
    array.Parse(params.data(), params.size());
    if (array.HasParseError() || !array.IsArray() || array.Empty() || !array[0].IsString())
        return std::nullopt;
    return std::string(array[0].GetString(), array[0].GetStringLength());
}

} // namespace service::middleware::json_text
