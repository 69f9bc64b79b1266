! Reference results of the Fortran run-time for free-format (list-directed) reads and for
! fixed-column Fw.d and Iw reads, used as an independent peer by
! tests/runtime/read_peer_test.cpp. Cases where the program deliberately differs from this
! run-time (Infinity, NaN and out-of-range reals, a lone sign or point, ";" as a separator)
! are not in the input and are tested on their own.
!
! Input  (read_peer_cases.txt):  L <targets>|<line>    or   F <edit>|<field text>
! Output (one line per case):    L <targets>|<line>|<status>|<value>|<value>|...
!                                F <edit>|<field text>|<status>|<value>
! <targets>: III three integers, RRR three 4-byte reals, DD two 8-byte reals, AA a text of 4
! and one of 10 characters, IRA an integer, a 4-byte real and a text of 4. Status: -1, 0, 1.
! Reals are given by their bits in hexadecimal, texts as they stand.
program read_peer
  implicit none
  character(len=200) :: record, text
  character(len=16) :: kind_text
  integer :: bar, ios
  do
    read(*, '(A)', iostat=ios) record
    if (ios /= 0) exit
    if (len_trim(record) == 0) cycle
    bar = index(record, '|')
    kind_text = record(3:bar-1)
    text = record(bar+1:)
    if (record(1:1) == 'L') then
      call list_case(trim(kind_text), text)
    else
      call field_case(trim(kind_text), text)
    end if
  end do

contains

  integer function status_of(ios)
    integer, intent(in) :: ios
    status_of = sign(1, ios) * min(abs(ios), 1)
  end function

  subroutine list_case(targets, line)
    character(len=*), intent(in) :: targets, line
    integer :: i1, i2, i3, ios
    real :: r1, r2, r3
    real(kind(1.0d0)) :: d1, d2
    character(len=4) :: a4
    character(len=10) :: a10
    character(len=300) :: head
    i1 = -11; i2 = -22; i3 = -33
    r1 = -1.5; r2 = -2.5; r3 = -3.5
    d1 = -1.5d0; d2 = -2.5d0
    a4 = '----'; a10 = '----------'
    head = 'L ' // targets // '|' // trim(line) // '|'
    select case (targets)
    case ('III')
      read(line, *, iostat=ios) i1, i2, i3
      write(*, '(A,I0,3(A,I0),A)') trim(head), status_of(ios), '|', i1, '|', i2, '|', i3, '|'
    case ('RRR')
      read(line, *, iostat=ios) r1, r2, r3
      write(*, '(A,I0,3(A,Z8.8),A)') trim(head), status_of(ios), '|', r1, '|', r2, '|', r3, '|'
    case ('DD')
      read(line, *, iostat=ios) d1, d2
      write(*, '(A,I0,2(A,Z16.16),A)') trim(head), status_of(ios), '|', d1, '|', d2, '|'
    case ('AA')
      read(line, *, iostat=ios) a4, a10
      write(*, '(A,I0,5A)') trim(head), status_of(ios), '|', a4, '|', a10, '|'
    case ('IRA')
      read(line, *, iostat=ios) i1, r1, a4
      write(*, '(A,I0,A,I0,A,Z8.8,3A)') trim(head), status_of(ios), '|', i1, '|', r1, '|', &
           a4, '|'
    end select
  end subroutine

  subroutine field_case(edit, field)
    character(len=*), intent(in) :: edit, field
    character(len=20) :: fmt
    character(len=300) :: head
    integer :: ios, i
    real :: r
    r = -1.5
    i = -11
    fmt = '(' // edit // ')'
    head = 'F ' // edit // '|' // trim(field) // '|'
    if (edit(1:1) == 'I') then
      read(field, fmt, iostat=ios) i
      write(*, '(A,I0,A,I0,A)') trim(head), status_of(ios), '|', i, '|'
    else
      read(field, fmt, iostat=ios) r
      write(*, '(A,I0,A,Z8.8,A)') trim(head), status_of(ios), '|', r, '|'
    end if
  end subroutine

end program
