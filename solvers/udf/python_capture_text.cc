#include "solvers/udf/python_capture_text.h"

#include "solvers/udf/python_bridge.h"

namespace AAS_UDF {

const std::string& captureText() {
  static const std::string limit = std::to_string(kMaxCapturedCharacters);
  static const std::string marker =
      "'\\n[output truncated after " + limit + " characters]\\n'";
  static const std::string text =
      "import sys, _thread\n"
      "class AasCapture:\n"
      "\t_call = [None]\n"
      "\tdef __init__(self):\n"
      "\t\tself.reset_value()\n"
      "\t\tself._rest = ''\n"
      "\tdef write(self, txt, _ident=_thread.get_ident):\n"
      "\t\tif not isinstance(txt, str):\n"
      "\t\t\traise TypeError('can only concatenate str (not \"%s\") to str' % "
      "type(txt).__name__)\n"
      "\t\tif _ident() != self._call[0]:\n"
      "\t\t\tlines = (self._rest + txt).split('\\n')\n"
      "\t\t\tself._rest = lines.pop()[-4096:]\n"
      "\t\t\tfor line in lines:\n"
      "\t\t\t\tself.stray(line)\n"
      "\t\t\treturn\n"
      "\t\troom = " + limit + " - self._size\n"
      "\t\tif len(txt) > room:\n"
      "\t\t\tif room >= 0:\n"
      "\t\t\t\tself._pieces.append(txt[:room] + " + marker + ")\n"
      "\t\t\t\tself._size = " + limit + " + 1\n"
      "\t\telif txt:\n"
      "\t\t\tself._pieces.append(txt)\n"
      "\t\t\tself._size += len(txt)\n"
      "\t\t\tif len(self._pieces) == 4096:\n"
      "\t\t\t\tself._chunks.append(''.join(self._pieces))\n"
      "\t\t\t\tself._pieces = []\n"
      "\tdef flush(self):\n"
      "\t\tpass\n"
      "\tdef text(self):\n"
      "\t\treturn ''.join(self._chunks + self._pieces)\n"
      "\tdef reset_value(self):\n"
      "\t\tself._chunks = []\n"
      "\t\tself._pieces = []\n"
      "\t\tself._size = 0\n"
      "\tdef _replace(self, value):\n"
      "\t\tself.reset_value()\n"
      "\t\tself._pieces.append(value)\n"
      "\t\tself._size = len(value) if isinstance(value, str) else 0\n"
      "\tvalue = property(text, _replace)\n"
      "\tdef claim(self, _ident=_thread.get_ident):\n"
      "\t\tself._call[0] = _ident()\n"
      "\tdef release(self):\n"
      "\t\tself._call[0] = None\n"
      "class AasStdOut(AasCapture): pass\n"
      "class AasStdErr(AasCapture): pass\n"
      "aasStdOut = AasStdOut()\n"
      "aasStdErr = AasStdErr()\n"
      "sys.stdout = aasStdOut\n"
      "sys.stderr = aasStdErr\n";
  return text;
}

}  // namespace AAS_UDF
