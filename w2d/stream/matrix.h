#pragma once
// 4x4 and 3x3 matrices of doubles (row vectors, translation in the last row).
#include "w2d/stream/point.h"
#include "w2d/stream/result.h"

class WT_File;

class WT_Matrix {
public:
    WT_Matrix();
    WT_Matrix(WT_Matrix const& other);
    WT_Matrix& operator=(WT_Matrix const& other);

    void set_identity();
    void set(WT_Matrix const& other);
    void set(double const* elements); // sixteen doubles, row-major

    // Throws WT_Result::Bad_Usage for a row or column of 4 or more.
    double& operator()(unsigned int row, unsigned int column);
    double operator()(unsigned int row, unsigned int column) const;
    double const* elements() const { return m_elements; }

    bool is_identity() const;
    bool operator==(WT_Matrix const& other) const;
    bool operator!=(WT_Matrix const& other) const { return !(*this == other); }

    void transform(WT_Point3D const& in, WT_Point3D& out, double* w = nullptr, double tolerance = 0.0) const;
    void adjoint(WT_Matrix& out) const;
    // Throws WT_Result::Not_Supported for an angle that is not a quarter turn.
    void rotate(WT_Matrix& out, long degrees) const;
    void apply_offset_and_scale(WT_Logical_Transform const& transform);

    WT_Result write(WT_File& file) const;
    WT_Result write_padded(WT_File& file) const;
    WT_Result read(WT_File& file);

private:
    WT_Result write_elements(WT_File& file, bool padded) const;
    WT_Result read_row(WT_File& file, int row);

    double m_elements[16];
    // Resumable read state: which part comes next, and where inside a row.
    WT_Integer32 m_stage;
    WT_Integer32 m_row_stage;
    WT_Integer32 m_matrix_depth;
    WT_Integer32 m_row_depth;
};

class WT_Matrix_2D {
public:
    WT_Matrix_2D();
    WT_Matrix_2D(WT_Matrix_2D const& other);
    WT_Matrix_2D& operator=(WT_Matrix_2D const& other);

    void set_identity();
    void set(WT_Matrix_2D const& other);

    // Throws WT_Result::Bad_Usage for a row or column of 3 or more.
    double& operator()(unsigned int row, unsigned int column);
    double operator()(unsigned int row, unsigned int column) const;
    double const* elements() const { return m_elements; }

    bool operator==(WT_Matrix_2D const& other) const;
    bool operator!=(WT_Matrix_2D const& other) const { return !(*this == other); }

    double transform(WT_Point2D const& in, WT_Point2D& out, double tolerance = 0.0) const;
    void adjoint(WT_Matrix_2D& out) const;
    void adjoin();
    WT_Matrix_2D& operator*=(double factor);
    double minor(unsigned int a, unsigned int b, unsigned int c, unsigned int d) const;
    double determinant() const;
    void inverse(WT_Matrix_2D& out) const;

    WT_Result write(WT_File& file) const;
    WT_Result read(WT_File& file);

private:
    double m_elements[9];
    WT_Integer32 m_stage; // resumable read position: see read()
};
