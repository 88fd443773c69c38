/*
 * Implements row-major 4x4 and 3x3 matrices: element access, point transforms, adjoints and a
 * parenthesised text form that is written and read back. Points are row vectors multiplied from
 * the left, so the last row holds the translation and the last column yields w. The readers are
 * state machines: their position lives in the object, and a call that runs out of input is
 * repeated on the same object to continue. Numbers are stored as they arrive, so a matrix holds a
 * mix of old and new elements until its read returns Ok.
 */
#include "w2d/stream/matrix.h"

#include "w2d/stream/file.h"

// ---- WT_Matrix ----

WT_Matrix::WT_Matrix() : m_stage(0), m_row_stage(0), m_matrix_depth(0), m_row_depth(0)
{
    set_identity();
}

// Copies the elements but not the read position: the new object starts at stage 0 even if the
// source is in the middle of a read. Assignment likewise leaves the target's own read position
// alone.
WT_Matrix::WT_Matrix(WT_Matrix const& other) : m_stage(0), m_row_stage(0), m_matrix_depth(0), m_row_depth(0)
{
    set(other);
}

WT_Matrix& WT_Matrix::operator=(WT_Matrix const& other)
{
    set(other);
    return *this;
}

void WT_Matrix::set_identity()
{
    // The diagonal of a row-major 4x4 array sits at indices 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        m_elements[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void WT_Matrix::set(WT_Matrix const& other)
{
    for (int i = 0; i < 16; ++i)
        m_elements[i] = other.m_elements[i];
}

void WT_Matrix::set(double const* elements)
{
    for (int i = 0; i < 16; ++i)
        m_elements[i] = elements[i];
}

// The indices are unsigned, so a negative argument converts to a huge value and is caught by the
// same upper-bound test.
double& WT_Matrix::operator()(unsigned int row, unsigned int column)
{
    if (row >= 4 || column >= 4)
        throw WT_Result::Bad_Usage;
    return m_elements[4 * row + column];
}

double WT_Matrix::operator()(unsigned int row, unsigned int column) const
{
    if (row >= 4 || column >= 4)
        throw WT_Result::Bad_Usage;
    return m_elements[4 * row + column];
}

// Exact comparison without tolerance: a matrix that rounding has moved slightly off the identity
// does not count as one. -0.0 still passes as 0.
bool WT_Matrix::is_identity() const
{
    for (int i = 0; i < 16; ++i)
        if (m_elements[i] != ((i % 5 == 0) ? 1.0 : 0.0))
            return false;
    return true;
}

bool WT_Matrix::operator==(WT_Matrix const& other) const
{
    // Written as a negated equality, so an element that is NaN makes the matrices differ, even
    // when a matrix is compared with itself.
    for (int i = 0; i < 16; ++i)
        if (!(m_elements[i] == other.m_elements[i]))
            return false;
    return true;
}

// Coordinates are divided by w only when w exceeds the tolerance: a raw result of (4, 6, 8) with w
// = 2 becomes (2, 3, 4), whereas a zero or negative w with the default tolerance leaves them
// undivided. The caller can tell the cases apart through w_out, which receives w as computed. The
// results are built in locals, so in and out may be the same point.
void WT_Matrix::transform(WT_Point3D const& in, WT_Point3D& out, double* w_out, double tolerance) const
{
    const double* m = m_elements;
    double x = in.m_x * m[0] + in.m_y * m[4] + in.m_z * m[8] + m[12];
    double y = in.m_x * m[1] + in.m_y * m[5] + in.m_z * m[9] + m[13];
    double z = in.m_x * m[2] + in.m_y * m[6] + in.m_z * m[10] + m[14];
    double w = in.m_x * m[3] + in.m_y * m[7] + in.m_z * m[11] + m[15];
    if (w > tolerance && w != 1.0) {
        x /= w;
        y /= w;
        z /= w;
    }
    out = WT_Point3D(x, y, z);
    if (w_out)
        *w_out = w;
}

namespace {

// Determinant of the 3x3 minor of a 4x4 row-major matrix without row r and column c.
double minor3(const double* m, int r, int c)
{
    // Lists the three rows and columns that remain: leaving out row 1 gives rows {0, 2, 3}. k
    // advances only for an index that is kept.
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r)
            rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != c)
            cols[k++] = i;
    auto at = [&](int i, int j) { return m[4 * rows[i] + cols[j]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

} // namespace

// Stores the cofactor of row r, column c at row c, column r, so multiplying the matrix by the
// result gives the determinant times the identity. The element at row 0, column 1, for example,
// gets sign -1 and lands in index 4. Working in a local array lets out be this matrix.
void WT_Matrix::adjoint(WT_Matrix& out) const
{
    double result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double cofactor = minor3(m_elements, r, c) * (((r + c) % 2) ? -1.0 : 1.0);
            result[4 * c + r] = cofactor; // transposed
        }
    out.set(result);
}

// Turns the x and y output of the matrix, leaving the z and w columns as they are. Only the exact
// values 0, 90, 180 and 270 are accepted, so -90 and 360 throw, and out is then untouched. Since r
// is a separate copy, out may be this matrix.
void WT_Matrix::rotate(WT_Matrix& out, long degrees) const
{
    const double M = 2147483647.0;
    double const* m = m_elements;
    double r[16];
    for (int i = 0; i < 16; ++i)
        r[i] = m[i];
    // Negated as 0.0 - x, so that a zero element stays +0 and is written as 0, not -0.
    switch (degrees) {
    case 0: break;
    case 90:
        for (int row = 0; row < 4; ++row) {
            r[4 * row + 0] = 0.0 - m[4 * row + 1];
            r[4 * row + 1] = m[4 * row + 0];
        }
        // Replaces the plain negation the loop stored here. Adding M moves the turned range 0..M
        // back onto 0..M instead of below zero: for an affine matrix, a point that used to map to
        // (10, 20) now maps to (M - 20, 10).
        r[12] = M - m[13];
        break;
    case 180:
        for (int row = 0; row < 3; ++row) {
            r[4 * row + 0] = 0.0 - m[4 * row + 0];
            r[4 * row + 1] = 0.0 - m[4 * row + 1];
        }
        r[12] = M - m[12];
        r[13] = M - m[13];
        break;
    case 270:
        for (int row = 0; row < 4; ++row) {
            r[4 * row + 0] = m[4 * row + 1];
            r[4 * row + 1] = 0.0 - m[4 * row + 0];
        }
        r[13] = M - m[12];
        break;
    default: throw WT_Result::Not_Supported;
    }
    out.set(r);
}

// Changes four elements in place. The offset is added unscaled to the translation, and the scale
// reaches only the x and y diagonal entries, so the order of the four statements does not matter.
void WT_Matrix::apply_offset_and_scale(WT_Logical_Transform const& t)
{
    m_elements[12] += t.m_translate_x;
    m_elements[13] += t.m_translate_y;
    m_elements[0] *= t.m_scale_x;
    m_elements[5] *= t.m_scale_y;
}

// Shared by write() and write_padded(), which differ only in how a number is formatted. With
// binary data allowed the matrix goes out on one line as ((a b c d)(e f g h)...); otherwise rows
// are separated by indentation and tabs. The first write that fails ends the output, leaving what
// was already written in place.
WT_Result WT_Matrix::write_elements(WT_File& file, bool padded) const
{
    WT_Result result;
    bool binary = file.heuristics().allow_binary_data();
    if (binary) {
        if ((result = file.write("((")) != WT_Result::Ok)
            return result;
    } else {
        if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("\t\t((")) != WT_Result::Ok)
            return result;
    }
    for (int row = 0; row < 4; ++row) {
        if (row > 0) {
            // The chained tests stop at the first failing write and leave its code in result, so
            // one check below serves both layouts.
            if (binary)
                result = file.write(")(");
            else if ((result = file.write(")")) == WT_Result::Ok && (result = file.write_indent()) == WT_Result::Ok)
                result = file.write("\t\t(");
            if (result != WT_Result::Ok)
                return result;
        }
        for (int column = 0; column < 4; ++column) {
            if (column > 0 && (result = file.write(" ")) != WT_Result::Ok)
                return result;
            double v = m_elements[4 * row + column];
            if ((result = padded ? file.write_padded_ascii_double(v) : file.write_ascii_double(v)) != WT_Result::Ok)
                return result;
        }
    }
    return file.write("))");
}

WT_Result WT_Matrix::write(WT_File& file) const
{
    return write_elements(file, false);
}

WT_Result WT_Matrix::write_padded(WT_File& file) const
{
    return write_elements(file, true);
}

// Row read: 0 white space and "(", 1..4 the numbers, 5 the row's closing parenthesis.
WT_Result WT_Matrix::read_row(WT_File& file, int row)
{
    WT_Result result;
    for (;;) {
        switch (m_row_stage) {
        case 0: {
            // If input runs out after the white space, the stage is still 0 and the next call
            // skips white space again, which does no harm.
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            WT_Byte byte;
            if ((result = file.read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != '(')
                return WT_Result::Corrupt_Data;
            // Remembered in the object because the row's closing parenthesis may only be reached
            // in a later call.
            m_row_depth = file.increment_paren_depth();
            m_row_stage = 1;
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            double value;
            if ((result = file.read_ascii_double(value)) != WT_Result::Ok)
                return result;
            // Row stages 1 to 4 map to columns 0 to 3. The stage advances only after the value is
            // stored, so a call that ends early asks for the same number again.
            m_elements[4 * row + (m_row_stage - 1)] = value;
            ++m_row_stage;
            break;
        }
        case 5:
            if ((result = file.skip_to_closing_paren(m_row_depth - 1)) != WT_Result::Ok)
                return result;
            // Back to 0 so that the next row begins by looking for its own opening parenthesis.
            m_row_stage = 0;
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

// Matrix read: 0 white space and "(", 1..4 the rows, 5 the matrix's closing parenthesis.
WT_Result WT_Matrix::read(WT_File& file)
{
    WT_Result result;
    for (;;) {
        switch (m_stage) {
        case 0: {
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            WT_Byte byte;
            if ((result = file.read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != '(')
                return WT_Result::Corrupt_Data;
            m_matrix_depth = file.increment_paren_depth();
            m_row_stage = 0;
            m_stage = 1;
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4:
            // Matrix stages 1 to 4 map to rows 0 to 3. When more data is needed both stages stay
            // put and the next read() re-enters the same row at the same number; any other failure
            // resets both, so a later read starts from the beginning.
            if ((result = read_row(file, m_stage - 1)) != WT_Result::Ok) {
                if (result != WT_Result::Need_More_Data)
                    m_stage = m_row_stage = 0;
                return result;
            }
            ++m_stage;
            break;
        case 5:
            if ((result = file.skip_to_closing_paren(m_matrix_depth - 1)) != WT_Result::Ok)
                return result;
            m_stage = 0;
            return WT_Result::Ok;
        default: return WT_Result::Not_Supported;
        }
    }
}

// ---- WT_Matrix_2D ----

WT_Matrix_2D::WT_Matrix_2D() : m_stage(0)
{
    set_identity();
}

WT_Matrix_2D::WT_Matrix_2D(WT_Matrix_2D const& other) : m_stage(0)
{
    set(other);
}

WT_Matrix_2D& WT_Matrix_2D::operator=(WT_Matrix_2D const& other)
{
    set(other);
    return *this;
}

void WT_Matrix_2D::set_identity()
{
    // In a 3x3 array the diagonal is at indices 0, 4 and 8.
    for (int i = 0; i < 9; ++i)
        m_elements[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void WT_Matrix_2D::set(WT_Matrix_2D const& other)
{
    for (int i = 0; i < 9; ++i)
        m_elements[i] = other.m_elements[i];
}

double& WT_Matrix_2D::operator()(unsigned int row, unsigned int column)
{
    if (row >= 3 || column >= 3)
        throw WT_Result::Bad_Usage;
    return m_elements[3 * row + column];
}

double WT_Matrix_2D::operator()(unsigned int row, unsigned int column) const
{
    if (row >= 3 || column >= 3)
        throw WT_Result::Bad_Usage;
    return m_elements[3 * row + column];
}

bool WT_Matrix_2D::operator==(WT_Matrix_2D const& other) const
{
    for (int i = 0; i < 9; ++i)
        if (!(m_elements[i] == other.m_elements[i]))
            return false;
    return true;
}

// Same rule for w as the 3D version, but w is the return value. It is reported whether or not the
// division took place.
double WT_Matrix_2D::transform(WT_Point2D const& in, WT_Point2D& out, double tolerance) const
{
    const double* m = m_elements;
    double x = in.m_x * m[0] + in.m_y * m[3] + m[6];
    double y = in.m_x * m[1] + in.m_y * m[4] + m[7];
    double w = in.m_x * m[2] + in.m_y * m[5] + m[8];
    if (w > tolerance && w != 1.0) {
        x /= w;
        y /= w;
    }
    out = WT_Point2D(x, y);
    return w;
}

void WT_Matrix_2D::adjoint(WT_Matrix_2D& out) const
{
    const double* m = m_elements;
    // The cofactors are written out already transposed and signed. All nine are computed before
    // any is stored, which is what lets adjoin() pass this object as its own output.
    double a[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; ++i)
        out.m_elements[i] = a[i];
}

void WT_Matrix_2D::adjoin()
{
    adjoint(*this);
}

WT_Matrix_2D& WT_Matrix_2D::operator*=(double factor)
{
    for (double& e : m_elements)
        e *= factor;
    return *this;
}

// Determinant of the 2x2 block where rows a and b meet columns c and d: minor(0, 1, 0, 1) is m0 *
// m4 - m1 * m3. No cofactor sign is applied, and swapping the two rows or the two columns flips
// the sign.
double WT_Matrix_2D::minor(unsigned int a, unsigned int b, unsigned int c, unsigned int d) const
{
    if (a >= 3 || b >= 3 || c >= 3 || d >= 3)
        throw WT_Result::Bad_Usage;
    return m_elements[3 * a + c] * m_elements[3 * b + d] - m_elements[3 * a + d] * m_elements[3 * b + c];
}

double WT_Matrix_2D::determinant() const
{
    const double* m = m_elements;
    // Expansion along the first row.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Needs a nonzero determinant, since the adjoint is multiplied by its reciprocal. For the diagonal
// 2, 4, 1 the determinant is 8 and the adjoint diagonal 4, 2, 8, giving 0.5, 0.25, 1. The
// determinant is taken first because out may be this matrix, whose elements adjoint() overwrites.
void WT_Matrix_2D::inverse(WT_Matrix_2D& out) const
{
    double det = determinant();
    adjoint(out);
    out *= 1.0 / det;
}

// Same two layouts as the 4x4 writer, with three rows of three numbers and no padded form.
WT_Result WT_Matrix_2D::write(WT_File& file) const
{
    WT_Result result;
    bool binary = file.heuristics().allow_binary_data();
    if (binary) {
        if ((result = file.write("((")) != WT_Result::Ok)
            return result;
    } else if ((result = file.write_indent()) != WT_Result::Ok || (result = file.write("\t\t((")) != WT_Result::Ok) {
        return result;
    }
    for (int row = 0; row < 3; ++row) {
        if (row > 0) {
            if (binary)
                result = file.write(")(");
            else if ((result = file.write(")")) == WT_Result::Ok && (result = file.write_indent()) == WT_Result::Ok)
                result = file.write("\t\t(");
            if (result != WT_Result::Ok)
                return result;
        }
        for (int column = 0; column < 3; ++column) {
            if (column > 0 && (result = file.write(" ")) != WT_Result::Ok)
                return result;
            if ((result = file.write_ascii_double(m_elements[3 * row + column])) != WT_Result::Ok)
                return result;
        }
    }
    return file.write("))");
}

// Stages: 0 "((" ; 1..3 row 0 ; 4 ")" ; 5 white space and "(" ; 6..8 row 1 ; 9 ")" ;
// 10 white space and "(" ; 11..13 row 2 ; 14 ")" ; 15 the closing parenthesis.
WT_Result WT_Matrix_2D::read(WT_File& file)
{
    WT_Result result;
    for (;;) {
        WT_Byte byte;
        switch (m_stage) {
        case 0:
            if ((result = file.skip_whitespace()) != WT_Result::Ok)
                return result;
            // The opening is split over stages 0, 100 and 101, so a call interrupted between the
            // two parentheses does not look for the first one again.
            m_stage = 100;
            break;
        case 100:
            if ((result = file.read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != '(') {
                m_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            m_stage = 101;
            break;
        case 101:
        case 5:
        case 10:
            // Stages 5 and 10 allow white space before a row's parenthesis; stage 101 does not, so
            // the first two parentheses must be adjacent.
            if (m_stage != 101) {
                if ((result = file.skip_whitespace()) != WT_Result::Ok)
                    return result;
            }
            if ((result = file.read_byte(byte)) != WT_Result::Ok)
                return result;
            if (byte != '(') {
                m_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            // Goes on to the first number of the row: 101 leads to 1, 5 to 6 and 10 to 11.
            m_stage = (m_stage == 101) ? 1 : m_stage + 1;
            break;
        case 4:
        case 9:
        case 14:
            if ((result = file.read_byte(byte)) != WT_Result::Ok)
                return result;
            // The closing parenthesis has to be the very next byte after the third number. A
            // mismatch resets the stage, so the next read starts over.
            if (byte != ')') {
                m_stage = 0;
                return WT_Result::Corrupt_Data;
            }
            ++m_stage;
            break;
        case 15:
            if ((result = file.skip_to_closing_paren(1)) != WT_Result::Ok)
                return result;
            m_stage = 0;
            return WT_Result::Ok;
        default: {
            if (m_stage < 1 || m_stage > 13) {
                m_stage = 0;
                return WT_Result::Not_Supported;
            }
            // Each row takes five stages: three numbers, a closing and an opening parenthesis.
            // Stage 7 therefore gives row 1, column 1, and stage 13 gives row 2, column 2. The
            // parenthesis stages have their own cases above, so column stays within 0 to 2.
            int row = (m_stage - 1) / 5;
            int column = (m_stage - 1) % 5;
            double value;
            if ((result = file.read_ascii_double(value)) != WT_Result::Ok)
                return result;
            m_elements[3 * row + column] = value;
            ++m_stage;
            break;
        }
        }
    }
}
