-- Decided money stays decided, and removed posts stay with their authors.
--
-- A payment's amounts, fees and provider fields are the backend's from its insert on; a finance
-- manager decides a pending payment once (the decision's time and reviewer are the server's) and
-- a decided payment no longer changes. A paid invoice changes only through the backend's own
-- paths. A proof's file is written only while its payment waits for confirmation, so a signed
-- address of an approved proof keeps serving the file that was approved; a proof row takes only
-- its review.
--
-- A post or comment removed by an administrator (or its author) is read by its author alone.

-- Payments ---------------------------------------------------------------------------------------

create or replace function kelmar.member_payments_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_changed text[];
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  new.payment_number := old.payment_number;
  v_changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if old.status in ('approved', 'rejected') then
    -- The same decision again (a retried approval) changes nothing.
    if new.status = old.status
       and v_changed <@ array['status', 'approved_at', 'rejected_at', 'paid_at', 'reviewer_id',
                              'rejection_reason', 'updated_at'] then
      return old;
    end if;
    raise exception 'A decided payment cannot change.' using errcode = '42501';
  end if;
  if kelmar.is_finance_manager(old.association_id) then
    if not v_changed <@ array['status', 'approved_at', 'rejected_at', 'paid_at', 'reviewer_id',
                              'rejection_reason', 'payment_method', 'payer_note', 'updated_at'] then
      raise exception 'A payment''s amounts, fees and provider are set by the backend.'
        using errcode = '42501';
    end if;
    if new.status is distinct from old.status then
      if old.status <> 'pending_confirmation' or new.status not in ('approved', 'rejected') then
        raise exception 'a payment is decided once, from pending confirmation'
          using errcode = '42501';
      end if;
      new.reviewer_id := auth.uid();
      if new.status = 'approved' then
        new.approved_at := now();
        new.paid_at := now();
        new.rejected_at := null;
        new.rejection_reason := null;
      else
        new.rejected_at := now();
        new.approved_at := null;
        new.paid_at := null;
      end if;
    elsif not v_changed <@ array['payment_method', 'payer_note', 'updated_at'] then
      raise exception 'a payment is decided once, from pending confirmation'
        using errcode = '42501';
    end if;
    return new;
  end if;
  if old.status <> 'pending_confirmation'
     or v_changed <@ array['payment_method', 'payer_note', 'updated_at'] is not true then
    raise exception 'only the method and note of a pending payment may change'
      using errcode = '42501';
  end if;
  return new;
end
$$;

-- Invoices ---------------------------------------------------------------------------------------

create or replace function kelmar.member_invoices_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  new.invoice_number := old.invoice_number;
  if old.status = 'paid' then
    -- The settlement of an approved payment, retried, changes nothing.
    if new.status = 'paid'
       and kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
           <@ array['status', 'paid_at', 'updated_at'] then
      return old;
    end if;
    raise exception 'A paid invoice cannot change.' using errcode = '42501';
  end if;
  if kelmar.is_finance_manager(old.association_id) then
    if new.status = 'paid'
       and not exists (select 1 from public.member_payments p
                       where p.invoice_id = old.id and p.status = 'approved') then
      raise exception 'an invoice is paid only by an approved payment' using errcode = '42501';
    end if;
    return new;
  end if;
  if old.status not in ('unpaid', 'overdue', 'rejected') or new.status <> 'pending_confirmation'
     or kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
        <@ array['status', 'payment_method', 'updated_at'] is not true then
    raise exception 'only submitting a payment for this invoice is allowed'
      using errcode = '42501';
  end if;
  return new;
end
$$;

-- Proofs -----------------------------------------------------------------------------------------

create or replace function kelmar.payment_proofs_review_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and not kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
             <@ array['status', 'reviewer_id', 'reviewed_at', 'rejection_reason', 'internal_note',
                      'updated_at'] then
    raise exception 'only the review of a proof may change' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger payment_proofs_30_review_guard before update on public.payment_proofs
  for each row execute function kelmar.payment_proofs_review_guard();

-- Whether the proof file `p_name` may be written: no proof names it yet, or every proof naming
-- it belongs to a payment still waiting for confirmation.
create or replace function kelmar.finance_proof_object_open(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select not exists (select 1 from public.payment_proofs x
                     join public.member_payments p on p.id = x.payment_id
                     where x.storage_bucket = 'finance-proofs' and x.storage_path = p_name
                       and p.status <> 'pending_confirmation')
$$;
revoke execute on function kelmar.finance_proof_object_open(text) from public;
grant execute on function kelmar.finance_proof_object_open(text) to authenticated, service_role;

drop policy finance_proofs_insert on storage.objects;
drop policy finance_proofs_update on storage.objects;
create policy finance_proofs_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name)
              and kelmar.finance_proof_object_open(name));
create policy finance_proofs_update on storage.objects for update to authenticated
  using (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name)
         and kelmar.finance_proof_object_open(name))
  with check (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name)
              and kelmar.finance_proof_object_open(name));

-- Removed posts and comments ---------------------------------------------------------------------

create or replace function kelmar.community_post_visible(p uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select kelmar.is_member_of(c.association_id)
                          and (c.deleted_at is null or c.author_user_id = auth.uid())
                   from public.community_posts c where c.id = p), false)
$$;

drop policy community_posts_select on public.community_posts;
create policy community_posts_select on public.community_posts for select to authenticated
  using (kelmar.is_member_of(association_id)
         and (deleted_at is null or author_user_id = (select auth.uid())));
drop policy community_post_comments_select on public.community_post_comments;
create policy community_post_comments_select on public.community_post_comments for select
  to authenticated
  using (kelmar.is_member_of(association_id)
         and (deleted_at is null or author_user_id = (select auth.uid()))
         and kelmar.community_post_visible(post_id));
