#include "tools/AutoScript.h"

#include <charconv>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "engine/clients/CDispatch.h"
#include "platform/automation/OleException.h"

namespace tools {

using namespace automation;

namespace {

bool IsVerb(const std::string& s) { return s == "get" || s == "put" || s == "call" || s == "enter" || s == "root"; }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

long long ParseInteger(const std::string& text, long long lo, long long hi) {
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || v < lo || v > hi)
        throw std::invalid_argument("not an integer in range: " + text);
    return v;
}

double ParseReal(const std::string& text) {
    double v = 0;
    if (FAILED(ParseDouble(text, v))) throw std::invalid_argument("not a number: " + text);
    return v;
}

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace

Variant ParseArgument(const std::string& text) {
    if (StartsWith(text, "i2:")) return Variant::I2(static_cast<std::int16_t>(ParseInteger(text.substr(3), INT16_MIN, INT16_MAX)));
    if (StartsWith(text, "i4:")) return Variant::I4(static_cast<std::int32_t>(ParseInteger(text.substr(3), INT32_MIN, INT32_MAX)));
    if (StartsWith(text, "r4:")) return Variant::R8(ParseReal(text.substr(3))).ChangeType(VT_R4);
    if (StartsWith(text, "r8:")) return Variant::R8(ParseReal(text.substr(3)));
    if (StartsWith(text, "str:")) return Variant::String(text.substr(4));
    if (StartsWith(text, "bool:")) {
        const std::string v = text.substr(5);
        if (v == "true" || v == "-1" || v == "1") return Variant::Bool(true);
        if (v == "false" || v == "0") return Variant::Bool(false);
        throw std::invalid_argument("not a boolean: " + text);
    }
    if (text == "empty") return Variant();
    if (text == "null") return Variant::Null();
    if (text == "nullstr") return Variant::NullString();
    long long i = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
    if (!text.empty() && r.ec == std::errc{} && r.ptr == text.data() + text.size() && i >= INT32_MIN && i <= INT32_MAX)
        return Variant::I4(static_cast<std::int32_t>(i));
    double d = 0;
    if (SUCCEEDED(ParseDouble(text, d))) return Variant::R8(d);
    return Variant::String(text);
}

std::string FormatResult(const Variant& v) {
    const std::string type = TypeName(v.vt());
    switch (v.vt()) {
        case VT_EMPTY: case VT_NULL: return type;
        case VT_BOOL: return type + (v.boolValue() ? " true" : " false");
        case VT_DISPATCH: return type + (v.dispatch() ? " object" : " none");
        case VT_ERROR: return type + " " + Hex(v.scode());
        case VT_BSTR: return v.IsNullString() ? type + " (null)" : type + " " + v.str();
        case VT_ARRAY_R8: {
            std::string s = type;
            for (const auto& b : v.array().bounds) s += " [" + std::to_string(b.lowerBound) + "+" + std::to_string(b.count) + "]";
            for (double x : v.array().values) s += " " + FormatDouble(x);
            return s;
        }
        default: return type + " " + v.ChangeType(VT_BSTR).str();
    }
}

int RunSteps(const DispatchRef& root, const std::vector<std::string>& steps, std::ostream& out, std::ostream& err) {
    DispatchRef current = root;
    Variant last;
    std::size_t i = 0;
    while (i < steps.size()) {
        const std::string verb = steps[i++];
        if (verb == "enter") {
            if (last.vt() != VT_DISPATCH || !last.dispatch()) {
                err << "error: enter: the last result is no object\n";
                return 1;
            }
            current = last.dispatch();
            continue;
        }
        if (verb == "root") {
            current = root;
            continue;
        }
        if (!IsVerb(verb) || i >= steps.size()) {
            err << "error: expected get|put|call NAME, enter or root at '" << verb << "'\n";
            return 2;
        }
        const std::string name = steps[i++];
        std::vector<Variant> args;
        try {
            while (i < steps.size() && !IsVerb(steps[i])) args.push_back(ParseArgument(steps[i++]));
        } catch (const std::invalid_argument& e) {
            err << "error: " << name << ": " << e.what() << "\n";
            return 2;
        }
        CDispatch object(DispatchRef(current).Detach(), true);
        const DISPID id = object.GetDispID(name.c_str());
        if (id == DISPID_UNKNOWN) {
            err << "error: " << name << ": unknown member\n";
            return 1;
        }
        const std::uint16_t flags = verb == "get" ? DISPATCH_PROPERTYGET
                                    : verb == "put" ? DISPATCH_PROPERTYPUT
                                                    : DISPATCH_METHOD;
        DispParams params = DispParams::FromPositional(std::move(args));
        if (flags == DISPATCH_PROPERTYPUT) params.namedArgs = {DISPID_PROPERTYPUT};
        // The command-line boundary: every automation error is reported here.
        try {
            Variant result;
            object.InvokeHelper(id, flags, &params, flags == DISPATCH_PROPERTYPUT ? VT_EMPTY : VT_VARIANT, &result);
            last = result;
            out << FormatResult(result) << "\n";
        } catch (const DispatchException& e) {
            err << "error: " << name << ": code " << e.wCode << ", scode " << Hex(e.scode) << ", source \"" << e.source
                << "\", description \"" << e.description << "\"\n";
            return 1;
        } catch (const OleException& e) {
            err << "error: " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace tools
