using System;
using System.Text;

namespace ClientWrapperCLI
{
    internal static class NativeString
    {
        private const string NotConvertible = "Conversion from WideChar to MultiByte failed.  " +
                                              "Please check the content of the string and/or locale settings.";

        private static readonly Encoding StrictUtf8 = new UTF8Encoding(false, true);

        // NUL-terminated UTF-8. Text that would arrive altered or cut short is refused.
        internal static byte[] From(string text)
        {
            if (text == null)
                throw new ArgumentNullException(null, "NULLPTR is not supported for this conversion.");
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException(NotConvertible);
            if (SizeWithTerminator(text) > int.MaxValue)
                throw new ArgumentOutOfRangeException(null, "Size of string exceeds INT_MAX.");
            try
            {
                return StrictUtf8.GetBytes(text + '\0');
            }
            catch (EncoderFallbackException loneSurrogate)
            {
                throw new ArgumentException(NotConvertible, loneSurrogate);
            }
        }

        private static long SizeWithTerminator(string text)
        {
            long size = 1;
            foreach (char unit in text)
                size += unit < 0x80 ? 1 : unit < 0x800 || char.IsSurrogate(unit) ? 2 : 3;
            return size;
        }
    }
}
