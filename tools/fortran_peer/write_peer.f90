! Reference output of the Fortran run-time for fixed-width output fields, used as an
! independent peer by tests/runtime/format_peer_test.cpp.
! Built with -fno-sign-zero (a value that rounds to zero is written without a minus sign) and
! the RC edit descriptor (ties away from zero), the conventions of the program's own fields.
! One line per case:  F w d <bits of the real, hex> |field|   or   I w m <integer> |field|
program write_peer
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  integer(8) :: state
  real(dp) :: values(400)
  integer :: nvalues, i, j, k, n
  real(dp) :: x, u
  character(len=8), parameter :: real_formats(23) = [character(len=8) :: &
       'F10.4', 'F8.3', 'F7.2', 'F6.2', 'F5.1', 'F4.1', 'F4.3', 'F5.3', 'F3.0', 'F4.0', &
       'F5.0', 'F2.0', 'F1.0', 'F12.6', 'F9.5', 'F15.8', 'F6.0', &
       'E12.4', 'E10.3', 'E9.3', 'E8.3', 'E14.6', 'E7.1']
  state = 20261217_8
  nvalues = 0
  ! Values chosen by hand: ties, carries, zeros, the leading zero, overflow.
  call add(0.0_dp); call add(-0.0_dp); call add(0.5_dp); call add(-0.5_dp)
  call add(0.25_dp); call add(0.125_dp); call add(-0.125_dp); call add(0.0625_dp)
  call add(2.25_dp); call add(-2.25_dp); call add(2.5_dp); call add(12.5_dp)
  call add(-12.5_dp); call add(0.05_dp); call add(1.005_dp); call add(9.9995_dp)
  call add(real(9.9995, dp)); call add(99.995_dp); call add(0.9995_dp); call add(-0.9995_dp)
  call add(1234.5_dp); call add(123456.5_dp); call add(999.95_dp); call add(5.0e-5_dp)
  call add(5.0e-4_dp); call add(-1.0e-5_dp); call add(1.0e10_dp); call add(-1.0e10_dp)
  call add(3.14159265358979_dp); call add(2.0_dp**(-20)); call add(1.0_dp/3.0_dp)
  call add(-2.0_dp/3.0_dp); call add(1.0e-300_dp); call add(1.0e300_dp); call add(123.456_dp)
  call add(real(123.456, dp)); call add(0.99996_dp); call add(-0.4_dp); call add(-0.6_dp)
  call add(9.5_dp); call add(99.5_dp); call add(0.45_dp); call add(1.0e-100_dp)
  call add(-99.9999_dp); call add(real(0.1, dp)); call add(huge(1.0_dp))
  call add(real(huge(1.0), dp)); call add(tiny(1.0_dp)); call add(4.9406564584124654e-324_dp)
  ! Random reals, as 8-byte and as 4-byte values, of many magnitudes.
  do i = 1, 60
    u = 1.0_dp + 9.0_dp * uniform()
    k = int(uniform() * 16.0_dp) - 6
    x = u * 10.0_dp**k
    if (uniform() < 0.5_dp) x = -x
    call add(x)
    call add(real(real(x), dp))
  end do
  ! Binary fractions: many exact ties at one decimal place or another.
  do i = 1, 80
    n = int(uniform() * 200001.0_dp)
    j = 1 + int(uniform() * 6.0_dp)
    x = real(n, dp) / 2.0_dp**j
    if (uniform() < 0.5_dp) x = -x
    call add(x)
  end do
  ! The nearest reals to decimal ties, just above or just below them.
  do i = 1, 40
    n = int(uniform() * 100000.0_dp)
    j = 1 + int(uniform() * 4.0_dp)
    x = real(2 * n + 1, dp) / real(2 * 10**j, dp)
    call add(x)
    call add(real(real(x), dp))
  end do

  do i = 1, nvalues
    do j = 1, size(real_formats)
      call write_real(values(i), trim(real_formats(j)))
    end do
  end do
  call write_non_finite()
  call write_integers()

contains

  real(dp) function uniform()
    state = mod(state * 48271_8, 2147483647_8)
    uniform = real(state, dp) / 2147483647.0_dp
  end function

  subroutine add(v)
    real(dp), intent(in) :: v
    nvalues = nvalues + 1
    values(nvalues) = v
  end subroutine

  subroutine write_real(v, edit)
    real(dp), intent(in) :: v
    character(len=*), intent(in) :: edit
    character(len=40) :: field
    character(len=20) :: fmt
    integer :: w, d, dot
    dot = index(edit, '.')
    read(edit(2:dot-1), *) w
    read(edit(dot+1:), *) d
    fmt = '(RC,' // edit // ')'
    field = ''
    write(field, fmt) v
    write(*, '(A1,1X,I0,1X,I0,1X,Z16.16,1X,3A)') edit(1:1), w, d, transfer(v, 0_8), &
         '|', field(1:w), '|'
  end subroutine

  subroutine write_non_finite()
    real(dp) :: special(3), zero
    integer :: s, w
    zero = 0.0_dp
    special(1) = zero / zero
    special(2) = 1.0_dp / zero
    special(3) = -1.0_dp / zero
    do s = 1, 3
      do w = 1, 10
        call write_real(special(s), 'F' // digit(w) // '.2')
        call write_real(special(s), 'E' // digit(w) // '.1')
      end do
    end do
  end subroutine

  function digit(w) result(text)
    integer, intent(in) :: w
    character(len=:), allocatable :: text
    character(len=8) :: buf
    write(buf, '(I0)') w
    text = trim(buf)
  end function

  subroutine write_integers()
    integer(8) :: ints(16)
    integer :: widths(8), mins(8), i, j
    character(len=40) :: field
    character(len=20) :: fmt
    ints = [0_8, 1_8, -1_8, 7_8, -7_8, 42_8, -42_8, 99999_8, -9999_8, 100000_8, &
            2147483647_8, -2147483648_8, 123_8, -123_8, 1000_8, -10_8]
    widths = [1, 2, 3, 5, 10, 5, 5, 4]
    mins = [-1, -1, -1, -1, -1, 3, 0, 4]
    do i = 1, size(ints)
      do j = 1, size(widths)
        if (mins(j) < 0) then
          write(fmt, '(A,I0,A)') '(I', widths(j), ')'
        else
          write(fmt, '(A,I0,A,I0,A)') '(I', widths(j), '.', mins(j), ')'
        end if
        field = ''
        write(field, fmt) ints(i)
        write(*, '(A,1X,I0,1X,I0,1X,I0,1X,3A)') 'I', widths(j), mins(j), ints(i), &
             '|', field(1:widths(j)), '|'
      end do
    end do
  end subroutine

end program
