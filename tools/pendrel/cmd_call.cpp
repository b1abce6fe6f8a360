// pendrel call: create an object and call its members late-bound, by name, in order; or list
// its members from the type library.
#include <cstdio>
#include <deque>
#include <stdexcept>

#include "arguments.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "type_text.h"

namespace pendrel::tool {
namespace {

struct Parameter {
  std::string name;  // as the type library spells it
  std::string type;  // as IDL writes it, without the out parameter's own '*'
  bool out = false;
  bool object = false;  // an interface reference
};

// One member as the type library describes it, the retval parameter taken out.
struct Member {
  std::string name;
  DISPID id = DISPID_UNKNOWN;
  INVOKEKIND kind = INVOKE_FUNC;
  std::vector<Parameter> params;
  std::string result;  // the retval's type; empty when the member has none
  std::string help;
};

std::vector<Member> membersOf(ITypeInfo* info) {
  std::vector<Member> members;
  TYPEATTR* attr = nullptr;
  if (!info || FAILED(info->GetTypeAttr(&attr))) return members;
  WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    Member m;
    m.id = fd->memid;
    m.kind = fd->invkind;
    std::vector<BSTR> names(static_cast<std::size_t>(fd->cParams) + 1, nullptr);
    UINT got = 0;
    info->GetNames(fd->memid, names.data(), static_cast<UINT>(names.size()), &got);
    m.name = got ? text::utf8Of(names[0]) : "";
    Bstr help;
    info->GetDocumentation(fd->memid, nullptr, help.put(), nullptr, nullptr);
    m.help = text::toUtf8(help.view());
    for (SHORT p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      USHORT flags = e.paramdesc.wParamFlags;
      std::string type = typeName(info, e.tdesc);
      const bool out = flags & PARAMFLAG_FOUT;
      if (out && type.ends_with("*")) type.pop_back();
      if (flags & PARAMFLAG_FRETVAL) {
        m.result = type;
        continue;
      }
      Parameter param;
      // A put's value has no stored name: it is the property's value.
      param.name = m.kind == INVOKE_PROPERTYPUT ? "value" : (static_cast<UINT>(p) + 1 < got ? text::utf8Of(names[p + 1]) : "");
      param.type = type;
      param.out = out;
      param.object = type.ends_with("*");
      m.params.push_back(param);
    }
    for (BSTR b : names) SysFreeString(b);
    info->ReleaseFuncDesc(fd);
    members.push_back(std::move(m));
  }
  return members;
}

const Member* findMember(const std::vector<Member>& members, DISPID id, bool put) {
  for (const Member& m : members)
    if (m.id == id && (put ? m.kind == INVOKE_PROPERTYPUT : m.kind != INVOKE_PROPERTYPUT)) return &m;
  return nullptr;
}

// The listing of `pendrel call CLASS --help`: one line per member (a property's read and write
// together), with its help string below.
void listMembers(const std::string& className, ITypeInfo* info) {
  auto members = membersOf(info);
  std::printf("%s (interface %s) has these members:\n", className.c_str(), nameOf(info).c_str());
  for (const Member& m : members) {
    if (m.kind == INVOKE_PROPERTYPUT && findMember(members, m.id, false)) continue;  // shown with its read
    std::string line = "  " + m.name;
    const bool property = m.kind != INVOKE_FUNC;
    if (property && m.params.empty() && !m.result.empty()) {
      line += ": " + m.result + "  (property, " + (findMember(members, m.id, true) ? "read and write" : "read-only") + ")";
    } else if (m.kind == INVOKE_PROPERTYPUT) {
      line += ": " + m.params[0].type + "  (property, write-only)";
    } else {
      line += "(";
      for (std::size_t p = 0; p < m.params.size(); ++p)
        line += (p ? ", " : "") + std::string(m.params[p].out ? "out " : "") + m.params[p].name + ": " + m.params[p].type;
      line += ")";
      if (!m.result.empty()) line += " -> " + m.result;
      line += property ? "  (property with parameters)" : "  (method)";
    }
    std::printf("%s\n", line.c_str());
    if (!m.help.empty()) std::printf("      %s\n", displayText(text::fromUtf8(m.help), false).c_str());
  }
  std::printf("Call: pendrel call %s Name=VALUE (set) | Name (read) | Method ARGUMENT... (in order)\n",
              className.c_str());
}

void freeException(EXCEPINFO& e) {
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrHelpFile);
  e = EXCEPINFO{};
}

void printFailure(const std::string& what, HRESULT hr, EXCEPINFO& e) {
  if (hr == DISP_E_EXCEPTION) {
    // A description's second line (after a carriage return) is shown indented.
    std::string description = text::utf8Of(e.bstrDescription);
    for (std::size_t p = 0; (p = description.find('\r', p)) != std::string::npos;) description.replace(p, 1, "\n  ");
    std::fprintf(stderr, "pendrel call: %s failed: %s\n", what.c_str(), description.c_str());
    std::fprintf(stderr, "  status:      %s\n", statusName(e.scode).c_str());
    std::fprintf(stderr, "  source:      %s\n", text::utf8Of(e.bstrSource).c_str());
    std::fprintf(stderr, "  helpfile:    %s\n", text::utf8Of(e.bstrHelpFile).c_str());
    std::fprintf(stderr, "  helpcontext: %u\n", e.dwHelpContext);
  } else {
    std::fprintf(stderr, "pendrel call: %s failed: %s (%s)\n", what.c_str(), statusText(hr).c_str(),
                 statusName(hr).c_str());
  }
  if (auto record = takeErrorRecord())
    std::fprintf(stderr, "  error record of interface %s\n", guidToString(record->guid).c_str());
  freeException(e);
}

// The parameter an argument error points at (argErr counts rgvarg, that is from the right).
std::string faultyParameter(const Member& m, std::size_t argumentCount, UINT argErr) {
  if (argErr >= argumentCount || argumentCount > m.params.size()) return "";
  const Parameter& p = m.params[argumentCount - 1 - argErr];
  return p.name + " (" + p.type + ")";
}

}  // namespace

int runCall(const std::vector<std::string>& allArgs) {
  bool raw = false, help = false;
  std::vector<std::string> args;
  for (const std::string& a : allArgs) {
    if (a == "--raw") raw = true;
    else if (a == "--help" || a == "-h") help = true;
    else args.push_back(a);
  }
  if (args.empty()) throw UsageError("usage: pendrel call [--raw] CLASS MEMBER [ARGUMENTS]... | pendrel call CLASS --help");
  const std::string& className = args[0];
  CLSID clsid = resolveClass(className);
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
  if (FAILED(hr)) throw std::runtime_error("cannot create " + className + ": " + statusName(hr));
  ComPtr<ITypeInfo> info;
  object->GetTypeInfo(0, 0, info.put());
  if (help) {
    listMembers(className, info.get());
    return 0;
  }
  if (args.size() == 1)
    throw UsageError("name a member of " + className + " to call; 'pendrel call " + className + " --help' lists them");
  const auto members = membersOf(info.get());

  const Member* previous = nullptr;
  std::size_t previousInputs = 0;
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
      // A word too many for the member before reads as a member of its own: say so.
      std::string after;
      if (previous)
        after = " (" + previous->name + " before it takes " + std::to_string(previousInputs) + " argument" +
                (previousInputs == 1 ? "" : "s") + ")";
      throw std::runtime_error(className + " has no member '" + name + "'" + after + "; 'pendrel call " + className +
                               " --help' lists them");
    }
    const Member* member = findMember(members, id, put);
    if (!member) {
      const Member* other = findMember(members, id, !put);
      const std::string spelled = other ? other->name : name;
      throw std::runtime_error(put ? spelled + " of " + className + " is read-only (it cannot be set)"
                                   : spelled + " of " + className + " is write-only (set it with " + spelled + "=VALUE)");
    }

    std::deque<Variant> values;       // arguments in left-to-right order
    std::deque<Variant> outValues;    // what out parameters receive
    auto argumentFor = [&](const Parameter& p, const std::string& text) {
      Variant v = parseArgument(text);
      if (p.object && v.vt == VT_NULL) {  // null for an object: no object at all
        v.vt = VT_UNKNOWN;
        v.punkVal = nullptr;
      }
      return v;
    };
    if (put) {
      values.push_back(argumentFor(member->params[0], word.substr(eq + 1)));
    } else {
      for (std::size_t p = 0; p < member->params.size(); ++p) {
        const Parameter& param = member->params[p];
        if (param.out) {
          outValues.emplace_back();
          Variant ref;
          ref.vt = VT_BYREF | VT_VARIANT;
          ref.pvarVal = &outValues.back();
          values.push_back(ref);
        } else {
          if (i >= args.size())
            throw UsageError(member->name + " needs an argument for " + param.name + " (" + param.type + ")");
          values.push_back(argumentFor(param, args[i++]));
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
    for (auto& v : values)
      if (v.vt == (VT_BYREF | VT_VARIANT)) v.vt = VT_EMPTY;  // references, not owned
    if (FAILED(hr)) {
      if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL) {
        std::string param = faultyParameter(*member, values.size(), argErr);
        freeException(excep);
        throw std::runtime_error(member->name + ": the argument for " + (param.empty() ? "a parameter" : param) +
                                 " does not fit: " + statusText(hr) + " (" + statusName(hr) + ")");
      }
      printFailure(member->name, hr, excep);
      return 1;
    }
    previous = member;
    previousInputs = values.size() - outValues.size();
    if (put) continue;
    if (!member->result.empty() || result.vt != VT_EMPTY)
      std::printf("%s = %s\n", member->name.c_str(), formatValue(result, raw).c_str());
    std::size_t k = 0;
    for (const Parameter& p : member->params)
      if (p.out) std::printf("%s = %s\n", p.name.c_str(), formatValue(outValues[k++], raw).c_str());
  }
  return 0;
}

}  // namespace pendrel::tool
