// pendrel call: create an object and call its members late-bound, by name, in order.
#include <cstdio>
#include <deque>
#include <stdexcept>

#include "arguments.h"
#include "pendrel/text.h"

namespace pendrel::tool {
namespace {

struct MemberShape {
  std::vector<bool> isOut;          // per parameter without the retval
  std::vector<std::string> names;   // per parameter without the retval
  bool hasRetval = false;
};

// The shape of the member a method call or property read reaches, from the type description.
MemberShape shapeOf(ITypeInfo* info, DISPID id, bool forPut) {
  MemberShape shape;
  if (!info) return shape;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return shape;
  WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    bool fits = fd->memid == id && (forPut ? fd->invkind == INVOKE_PROPERTYPUT : fd->invkind != INVOKE_PROPERTYPUT);
    if (fits) {
      std::vector<Bstr> names(static_cast<std::size_t>(fd->cParams) + 1);
      std::vector<BSTR> raw(names.size(), nullptr);
      UINT got = 0;
      info->GetNames(id, raw.data(), static_cast<UINT>(raw.size()), &got);
      for (UINT k = 0; k < got; ++k) names[k] = Bstr::attach(raw[k]);
      for (SHORT p = 0; p < fd->cParams; ++p) {
        USHORT flags = fd->lprgelemdescParam[p].paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) {
          shape.hasRetval = true;
          continue;
        }
        shape.isOut.push_back(flags & PARAMFLAG_FOUT);
        shape.names.push_back(static_cast<std::size_t>(p) + 1 < names.size() ? text::toUtf8(names[p + 1].view()) : "");
      }
    }
    info->ReleaseFuncDesc(fd);
    if (fits) break;
  }
  return shape;
}

void printFailure(const std::string& what, HRESULT hr, EXCEPINFO& e) {
  if (hr == DISP_E_EXCEPTION) {
    // A description's second line (after a carriage return) is shown indented.
    std::string description = text::utf8Of(e.bstrDescription);
    for (std::size_t p = 0; (p = description.find('\r', p)) != std::string::npos;) description.replace(p, 1, "\n  ");
    std::fprintf(stderr, "%s failed: %s\n", what.c_str(), description.c_str());
    std::fprintf(stderr, "  status:      %s\n", statusName(e.scode).c_str());
    std::fprintf(stderr, "  source:      %s\n", text::utf8Of(e.bstrSource).c_str());
    std::fprintf(stderr, "  helpfile:    %s\n", text::utf8Of(e.bstrHelpFile).c_str());
    std::fprintf(stderr, "  helpcontext: %u\n", e.dwHelpContext);
  } else {
    std::fprintf(stderr, "%s failed: %s\n", what.c_str(), statusName(hr).c_str());
  }
  if (auto record = takeErrorRecord())
    std::fprintf(stderr, "  error record of interface %s\n", guidToString(record->guid).c_str());
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrHelpFile);
}

CLSID resolveClass(const std::string& name) {
  CLSID clsid{};
  std::u16string w = text::fromUtf8(name);
  HRESULT hr = name.starts_with("{") ? CLSIDFromString(w.c_str(), &clsid) : CLSIDFromProgID(w.c_str(), &clsid);
  if (FAILED(hr)) throw std::runtime_error("no class '" + name + "' is registered: " + statusName(hr));
  return clsid;
}

}  // namespace

int runCall(const std::vector<std::string>& args) {
  if (args.empty()) throw std::invalid_argument("usage: pendrel call CLASS MEMBER [ARGUMENTS]...");
  CLSID clsid = resolveClass(args[0]);
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create " + args[0] + ": " + statusName(hr));
  ComPtr<ITypeInfo> info;
  object->GetTypeInfo(0, 0, info.put());

  for (std::size_t i = 1; i < args.size();) {
    std::string word = args[i++];
    auto eq = word.find('=');
    bool put = eq != std::string::npos && eq > 0;
    std::string name = put ? word.substr(0, eq) : word;
    std::u16string wname = text::fromUtf8(name);
    LPOLESTR names[] = {wname.data()};
    DISPID id = DISPID_UNKNOWN;
    hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
      std::fprintf(stderr, "%s has no member '%s' (%s)\n", args[0].c_str(), name.c_str(), statusName(hr).c_str());
      return 1;
    }

    std::deque<Variant> values;      // arguments in left-to-right order
    std::deque<Variant> outValues;   // what out parameters receive
    MemberShape shape = shapeOf(info.get(), id, put);
    if (put) {
      values.push_back(parseArgument(word.substr(eq + 1)));
    } else {
      for (std::size_t p = 0; p < shape.isOut.size(); ++p) {
        if (shape.isOut[p]) {
          outValues.emplace_back();
          Variant ref;
          ref.vt = VT_BYREF | VT_VARIANT;
          ref.pvarVal = &outValues.back();
          values.push_back(ref);
        } else {
          if (i >= args.size())
            throw std::invalid_argument(name + " needs an argument for " + shape.names[p]);
          values.push_back(parseArgument(args[i++]));
        }
      }
    }
    std::vector<VARIANT> reversed(values.rbegin(), values.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{reversed.data(), put ? &putId : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    WORD flags = put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    hr = object->Invoke(id, GUID_NULL, 0, flags, &dp, &result, &excep, &argErr);
    if (FAILED(hr)) {
      printFailure(name, hr, excep);
      if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND)
        std::fprintf(stderr, "  argument %u (counted from the right) is at fault\n", argErr);
      return 1;
    }
    if (put) continue;
    if (shape.hasRetval || result.vt != VT_EMPTY) std::printf("%s = %s\n", name.c_str(), formatValue(result).c_str());
    std::size_t k = 0;
    for (std::size_t p = 0; p < shape.isOut.size(); ++p)
      if (shape.isOut[p]) std::printf("%s = %s\n", shape.names[p].c_str(), formatValue(outValues[k++]).c_str());
  }
  return 0;
}

}  // namespace pendrel::tool
